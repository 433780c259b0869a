#include "core/sync/own_file.h"

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

namespace {

// A flag that is false unless the text says otherwise, and is written only
// when set, so the stored text stays as short as the record allows.
JsonField<OwnFile> flag_written_when_set(std::string_view name, bool OwnFile::*member) {
  return JsonField<OwnFile>(
             name, JsonPresence::defaulted,
             [member](const JsonView& v, OwnFile& out) -> JsonStatus { return json_read(v, out.*member); },
             [member](JsonWriter& w, const OwnFile& in) { w.boolean(in.*member); },
             [member](const OwnFile& in) { return !(in.*member); })
      .omit_when_absent();
}

const JsonRecord<OwnFile>& own_file_record() {
  // purgedAt is defaulted rather than optional so that an array holding only
  // seq and vv still reads; a null in its place empties it all the same.
  static const JsonRecord<OwnFile> record(
      "OwnFile", {
                     json_field("seq", &OwnFile::seq),
                     json_field("vv", &OwnFile::vv),
                     json_field("purgedAt", &OwnFile::purged_at).defaulted().omit_when_absent(),
                     flag_written_when_set("superseded", &OwnFile::superseded),
                     json_field("plain", &OwnFile::plain).defaulted(),
                     flag_written_when_set("gone", &OwnFile::gone),
                     flag_written_when_set("oldKey", &OwnFile::old_key),
                 });
  return record;
}

}  // namespace

std::string own_file_write_json(const OwnFile& file) {
  JsonWriter w;
  own_file_record().write(w, file);
  return w.take();
}

Result<OwnFile> json_parse_own_file(std::string_view text) {
  auto doc = JsonDocument::parse(text);
  if (!doc) return fail(CoreError::invalid_input(doc.error().to_string()));
  OwnFile out;
  if (auto st = own_file_record().read(doc->root(), out); !st) {
    return fail(CoreError::invalid_input(st.error().to_string()));
  }
  return out;
}

std::optional<OwnFile> own_file_from_stored_text(std::string_view file_ref) {
  if (file_ref.size() > kOwnFileMaxBytes) return std::nullopt;
  auto parsed = json_parse_own_file(file_ref);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<std::pair<std::string, OwnFile>> own_file_entry_from_row(std::string_view note_id,
                                                                      std::string_view file_ref) {
  auto file = own_file_from_stored_text(file_ref);
  if (!file) return std::nullopt;
  return std::pair<std::string, OwnFile>(std::string(note_id), std::move(*file));
}

}  // namespace quillory
