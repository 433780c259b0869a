/*
 * Reads and writes the suggestion records as JSON and checks stored payloads before they are used.
 * One field table per record serves both directions, so the json_read and json_write overloads
 * only forward to it. The two payload readers first bound the raw text, then parse it, then check
 * the values, and answer nothing at the first failure.
 */
#include "core/claude/claude_records.h"

#include "core/json/json_record.h"
#include "core/store/records/stamp_json.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr JsonRecordOptions kRefuseUnknown{.deny_unknown = true};

// The table is built on the first call and shared afterwards. The order of its fields is the order
// of the written keys and of the values in the array form, so moving a field changes how stored
// arrays are read.
const JsonRecord<EditPayload>& edit_payload_record() {
  static const JsonRecord<EditPayload> record("EditPayload", {
                                                                 json_field("old", &EditPayload::old),
                                                                 json_field("new", &EditPayload::new_),
                                                                 json_field("before", &EditPayload::before),
                                                                 json_field("after", &EditPayload::after),
                                                             });
  return record;
}

const JsonRecord<TagsPayload>& tags_payload_record() {
  static const JsonRecord<TagsPayload> record("TagsPayload", {json_field("names", &TagsPayload::names)});
  return record;
}

const JsonRecord<EditUndo>& edit_undo_record() {
  // A key that is not listed here makes the read fail, so a new field has to be added to this
  // table as well as to the struct.
  static const JsonRecord<EditUndo> record("EditUndo",
                                           {
                                               json_field("noteId", &EditUndo::note_id),
                                               json_field("id", &EditUndo::id),
                                               json_field("html", &EditUndo::html),
                                               json_field("stamp", &EditUndo::stamp),
                                               json_field("old", &EditUndo::old),
                                               json_field("new", &EditUndo::new_),
                                               json_field("before", &EditUndo::before),
                                               json_field("after", &EditUndo::after),
                                           },
                                           kRefuseUnknown);
  return record;
}

// Counts characters, not bytes: 40 emoji of four bytes each are 160 bytes and still pass a limit
// of 40.
bool at_most(std::string_view text, std::size_t chars) { return text_scalar_count(text) <= chars; }

}  // namespace

// The initialisers are positional and follow the declaration order of EditPayload; all four are
// strings, so a swapped pair would still compile.
EditPayload edit_undo_payload(const EditUndo& undo) { return EditPayload{undo.old, undo.new_, undo.before, undo.after}; }

JsonStatus json_read(const JsonView& v, EditPayload& out) { return edit_payload_record().read(v, out); }
JsonStatus json_read(const JsonView& v, TagsPayload& out) { return tags_payload_record().read(v, out); }
JsonStatus json_read(const JsonView& v, EditUndo& out) { return edit_undo_record().read(v, out); }
void json_write(JsonWriter& w, const EditPayload& v) { edit_payload_record().write(w, v); }
void json_write(JsonWriter& w, const TagsPayload& v) { tags_payload_record().write(w, v); }
void json_write(JsonWriter& w, const EditUndo& v) { edit_undo_record().write(w, v); }

std::optional<EditPayload> claude_edit_payload_read(std::string_view text) {
  // Checked before parsing, so an oversized text costs no parse.
  if (text.size() > kClaudePayloadMaxBytes) return std::nullopt;
  auto parsed = json_parse<EditPayload>(text);
  if (!parsed) return std::nullopt;
  const EditPayload& p = *parsed;
  // An empty old would name no place in the text, so it is refused; an empty new_ is allowed and
  // deletes the old text.
  if (p.old.empty() || !at_most(p.old, kClaudeEditMaxChars) || !at_most(p.new_, kClaudeEditMaxChars) ||
      !at_most(p.before, kClaudeEditContextChars) || !at_most(p.after, kClaudeEditContextChars)) {
    return std::nullopt;
  }
  return std::move(*parsed);
}

std::optional<TagsPayload> claude_tags_payload_read(std::string_view text) {
  if (text.size() > kClaudePayloadMaxBytes) return std::nullopt;
  auto parsed = json_parse<TagsPayload>(text);
  if (!parsed) return std::nullopt;
  if (parsed->names.empty() || parsed->names.size() > kClaudeTagsMax) return std::nullopt;
  for (const auto& name : parsed->names) {
    const auto valid = text_short_name_valid(name);
    // The name must equal its validated form, so a name such as " a" is refused and not quietly
    // trimmed.
    if (!valid || *valid != name) return std::nullopt;
  }
  return std::move(*parsed);
}

}  // namespace quillory
