/*
 * Turns what Claude asks for into stored rows: a pending edit, a pending list of tag names, or a
 * new note. Arguments are checked and normalised first, and anything that depends on the store's
 * state is looked up inside the write transaction, so that the check and the write see the same
 * data. The edit is the exception: it is worked out on HTML from an earlier read, so the write
 * reads the HTML again and compares.
 */
#include "core/claude/suggestions/claude_suggest.h"

#include <algorithm>
#include <utility>

#include "core/claude/claude_records.h"
#include "core/claude/edits/claude_edit_model.h"
#include "core/claude/tools/claude_lookups.h"
#include "core/detection/unicode_scan.h"
#include "core/errors/try.h"
#include "core/notes/note_create.h"
#include "core/store/notes/claude_suggestion_rows.h"
#include "core/store/notes/claude_text_rows.h"
#include "core/store/tags/tag_rows.h"
#include "core/text/newlines.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {


// The visible note's HTML for an edit: `claude_no_note`, or
// `claude_not_in_note` for a Secret note.
Result<std::string> edit_source(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto note, claude_visible_note_html(conn, note_id));
  if (!note) return fail(CoreError::claude(ClaudeErrorKind::no_note));
  // A secret note gets the answer that text missing from a note gets, whatever was asked for.
  if (note->kind == Kind::secret) return fail(CoreError::claude(ClaudeErrorKind::not_in_note));
  return std::move(note->html);
}

}  // namespace

Status claude_suggest_edit(const Store& store, std::string_view note_id, std::string_view old,
                           std::string_view new_text, std::optional<std::uint32_t> at) {
  // Counted before line breaks are normalised, so CRLF counts as two characters: 5,001 of them
  // make 10,002, although only 5,001 would be left afterwards.
  if (text_scalar_count(old) > kClaudeEditMaxChars || text_scalar_count(new_text) > kClaudeEditMaxChars) {
    return fail(CoreError::claude(ClaudeErrorKind::edit_too_long));
  }
  const std::string old_lf = text_normalize_newlines(old);
  const std::string new_lf = text_normalize_newlines(new_text);
  QUILLORY_TRY_ASSIGN(auto html, store_read(store, [&](Connection& conn) { return edit_source(conn, note_id); }));
  // Finds where the old text stands and yields the context on both sides, which is stored so that
  // the place can be found again later.
  QUILLORY_TRY_ASSIGN(auto place, claude_edit_prepare(html, old_lf, new_lf, at));
  const std::string payload = json_to_string(EditPayload{old_lf, new_lf, place.before, place.after});
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(auto now, edit_source(conn, note_id));
    // The context was taken from the earlier HTML. If the body differs at all by now, the stored
    // anchor might not fit it, so nothing is written.
    if (now != html) return fail(CoreError::claude(ClaudeErrorKind::note_changed));
    QUILLORY_TRY(claude_suggestion_upsert(conn, note_id, ClaudeSuggestionKind::edit, payload));
    return {};
  });
}

Result<std::vector<std::string>> claude_suggest_tags(const Store& store, std::string_view note_id,
                                                     std::span<const std::string> names) {
  const auto refused = [] { return fail(CoreError::claude(ClaudeErrorKind::tag_names)); };
  if (names.empty() || names.size() > kClaudeTagsMax) return refused();
  std::vector<std::string> wanted;
  for (const std::string& raw : names) {
    std::string_view name = text_trim_white_space(raw);
    // One # goes, and the name check deals with the space behind it: " #  Food " ends up as
    // "Food".
    if (!name.empty() && name.front() == '#') name.remove_prefix(1);
    const auto valid = text_short_name_valid(name);
    if (!valid) return refused();
    // Of names that differ only in ASCII case the first spelling stays: "Food", "food" gives
    // "Food".
    if (std::ranges::none_of(wanted, [&](const std::string& w) { return detect::ascii_iequals(w, *valid); })) {
      wanted.push_back(*valid);
    }
  }
  return store_write(store, [&](Connection& conn) -> Result<std::vector<std::string>> {
    QUILLORY_TRY_ASSIGN(auto note, claude_visible_note_html(conn, note_id));
    if (!note) return fail(CoreError::claude(ClaudeErrorKind::no_note));
    const std::string ids[] = {std::string(note_id)};
    QUILLORY_TRY_ASSIGN(auto carried, tags_for_notes(conn, ids));
    if (auto it = carried.find(ids[0]); it != carried.end()) {
      std::erase_if(wanted, [&](const std::string& w) {
        return std::ranges::any_of(it->second, [&](const Tag& t) { return detect::ascii_iequals(t.name, w); });
      });
    }
    // An empty list is never stored, as its payload would not read back; the older suggestion is
    // removed instead.
    if (wanted.empty()) {
      QUILLORY_TRY(claude_suggestion_delete_for_note(conn, note_id, ClaudeSuggestionKind::tags));
    } else {
      QUILLORY_TRY(claude_suggestion_upsert(conn, note_id, ClaudeSuggestionKind::tags,
                                            json_to_string(TagsPayload{wanted})));
    }
    return wanted;
  });
}

std::string claude_pop_note_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t at = 0;
  while (true) {
    // Without a further line break find answers npos, the largest size_t, which min brings down to
    // the text's size.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out += "<p>";
    for (char c : text.substr(at, end - at)) {
      // Escaping these three is enough because the text lands between tags, never inside an
      // attribute.
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
      }
    }
    out += "</p>";
    // The check comes after the paragraph is written, so empty text gives "<p></p>" and "a\n"
    // gives "<p>a</p><p></p>".
    if (end == text.size()) break;
    at = end + 1;
  }
  return out;
}

Result<ClaudePoppedNote> claude_pop_note(const Store& store, std::string_view stack, std::string_view text) {
  // Trimming first keeps blank lines at either end from becoming empty paragraphs.
  const std::string_view trimmed = text_trim_white_space(text);
  if (trimmed.empty()) return fail(CoreError::claude(ClaudeErrorKind::empty_note));
  NewNote note;
  note.html = claude_pop_note_html(text_normalize_newlines(trimmed));
  note.hashtags = true;
  // Claude's notes never make a tag, and never reveal one only hidden notes carry.
  const TagResolver visible_only = [](Connection& conn, std::span<const std::string> names, Timestamp) {
    return claude_visible_tags_by_name(conn, names);
  };
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) -> Result<ClaudePoppedNote> {
    // A name that matches no stack must come back as an error here, since front() needs an
    // element. When several match, the first one takes the note.
    QUILLORY_TRY_ASSIGN(auto stacks, claude_stacks_by_name(conn, stack));
    QUILLORY_TRY_ASSIGN(auto created, store_note_insert(conn, device, stacks.front().id, note, visible_only));
    // Set in the inserting transaction, so no note of Claude's is committed without its origin.
    QUILLORY_TRY(note_set_origin_claude(conn, created.id));
    ClaudePoppedNote out{created.id, stacks.front().name, created.kind, {}, false};
    for (const Tag& t : created.tags) out.tags.push_back(t.name);
    return out;
  });
}

}  // namespace quillory
