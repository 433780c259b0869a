/*
 * Matches stored suggestions against the note as it is now and applies or drops them. A suggestion
 * is loaded by id and kind, its payload is parsed, and only then is the note touched. Simple
 * answers do this in one write transaction; accepting an edit reads first, works out the new HTML
 * outside any transaction, and writes only if the body is still the one it read. Accept hands back
 * an EditUndo, which claude_suggestion_undo needs to check and restore the body.
 */
#include "core/claude/suggestions/claude_suggestions_store.h"

#include <optional>
#include <utility>

#include "core/claude/edits/claude_edit_model.h"
#include "core/claude/suggestions/claude_note_reads.h"
#include "core/detection/unicode_scan.h"
#include "core/errors/try.h"
#include "core/notes/note_tags.h"
#include "core/notes/note_update.h"
#include "core/store/notes/claude_suggestion_rows.h"
#include "core/store/tags/tag_rows.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr int kAcceptTries = 3;

// The one answer for a row that is gone, is of another kind or has a payload that does not read.
CoreError changed() { return CoreError::claude(ClaudeErrorKind::suggestion_changed); }

// The edit suggestion of that id with a payload that reads.
Result<std::pair<std::string, EditPayload>> load_edit(Connection& conn, std::string_view id) {
  QUILLORY_TRY_ASSIGN(auto row, claude_suggestion_load(conn, id, ClaudeSuggestionKind::edit));
  if (!row) return fail(changed());
  auto payload = claude_edit_payload_read(row->payload);
  if (!payload) return fail(changed());
  return std::pair{std::move(row->note_id), std::move(*payload)};
}

Result<std::pair<std::string, TagsPayload>> load_tags(Connection& conn, std::string_view id) {
  QUILLORY_TRY_ASSIGN(auto row, claude_suggestion_load(conn, id, ClaudeSuggestionKind::tags));
  if (!row) return fail(changed());
  auto payload = claude_tags_payload_read(row->payload);
  if (!payload) return fail(changed());
  return std::pair{std::move(row->note_id), std::move(*payload)};
}

// Deletes the suggestion in a transaction of its own, then answers `refusal`
// (or the deletion's own failure).
CoreError drop_then(const Store& store, std::string_view id, CoreError refusal) {
  auto removed = store_write(store, [&](Connection& conn) { return claude_suggestion_remove(conn, id); });
  return removed ? std::move(refusal) : std::move(removed.error());
}

// store_note_set_tags takes the note's whole list, so the present names are put in front of the
// new ones: "Home" on the note and "Shop" added gives "Home", "Shop". Run it in the transaction
// that changes the suggestion, so that both happen or neither does.
Result<Note> add_names(Connection& conn, std::string_view device, const std::string& note_id,
                       std::span<const std::string> names) {
  const std::string ids[] = {note_id};
  QUILLORY_TRY_ASSIGN(auto current, tags_for_notes(conn, ids));
  std::vector<std::string> all;
  if (auto it = current.find(note_id); it != current.end()) {
    for (const Tag& t : it->second) all.push_back(t.name);
  }
  all.insert(all.end(), names.begin(), names.end());
  return store_note_set_tags(conn, device, note_id, all);
}


}  // namespace

Result<ClaudeSuggestionList> claude_suggestions_list(const Store& store, std::string_view note_id) {
  std::vector<ClaudeSuggestionRow> rows;
  std::optional<ClaudeNoteView> view;
  // Rows and view come from one read, so the anchors are tested against the body that stood beside
  // them. The view is loaded only when an edit needs it, and its text is made after the read has
  // ended.
  QUILLORY_TRY(store_read(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(rows, claude_suggestion_rows(conn, note_id));
    const bool any_edit = std::ranges::any_of(rows, [](const auto& r) { return r.kind == "edit"; });
    if (any_edit) {
      QUILLORY_TRY_ASSIGN(view, claude_note_view(conn, note_id));
    }
    return {};
  }));
  std::optional<std::string> text;
  if (view) text = claude_note_view_text(*view);

  ClaudeSuggestionList out;
  std::vector<std::string> stale;
  for (auto& row : rows) {
    if (row.kind == "tags") {
      if (auto tags = claude_tags_payload_read(row.payload)) {
        out.suggestions.push_back(
            ClaudeSuggestion{row.id, row.note_id, row.created_at, SuggestedTags{std::move(tags->names)}});
        continue;
      }
    } else if (row.kind == "edit" && text) {
      if (auto edit = claude_edit_payload_read(row.payload)) {
        // The whole anchor has to stand exactly once: "The quick " + "brown" + " fox" is looked up
        // as "The quick brown fox". A second match would leave the place unclear.
        if (claude_anchor_find_once(*text, edit->before + edit->old + edit->after)) {
          out.suggestions.push_back(ClaudeSuggestion{
              row.id, row.note_id, row.created_at,
              SuggestedEdit{std::move(edit->old), std::move(edit->new_), std::move(edit->before),
                            std::move(edit->after)}});
          continue;
        }
      }
    }
    // Reached by each row that did not continue above: a payload that does not read, an edit
    // without note text or a unique anchor, or a kind other than these two.
    stale.push_back(row.id);
  }
  if (!stale.empty()) {
    QUILLORY_TRY_ASSIGN(auto deleted, store_write(store, [&](Connection& conn) -> Result<std::int64_t> {
                          std::int64_t n = 0;
                          for (const auto& id : stale) {
                            QUILLORY_TRY_ASSIGN(auto one, claude_suggestion_remove(conn, id));
                            n += one;
                          }
                          return n;
                        }));
    // Counts what was really deleted, as another call may have removed the rows since the read.
    out.removed = deleted > 0;
  }
  return out;
}

Result<ClaudeEditAccepted> claude_suggestion_accept(const Store& store, std::string_view id) {
  const std::string& device = store.device_id();
  // Each try starts again from the stored suggestion and body. Only a body that changed between
  // the read and the write leads to another try; errors end the loop at once.
  for (int attempt = 0; attempt < kAcceptTries; ++attempt) {
    std::pair<std::string, EditPayload> loaded;
    std::optional<std::string> html;
    QUILLORY_TRY(store_read(store, [&](Connection& conn) -> Status {
      QUILLORY_TRY_ASSIGN(loaded, load_edit(conn, id));
      QUILLORY_TRY_ASSIGN(html, claude_note_html_unsealed(conn, loaded.first));
      return {};
    }));
    const auto& [note_id, payload] = loaded;
    // With no body to edit, or a note now sealed or secret, the suggestion can't be applied, so it
    // is removed.
    if (!html) return fail(drop_then(store, id, CoreError::claude(ClaudeErrorKind::edit_changed)));
    auto edited = claude_edit_apply(*html, payload);
    if (!edited) {
      // Only an edit that no longer fits costs the suggestion its row. Other failures leave it for
      // the user to discard or try again.
      if (edited.error().claude_kind() == ClaudeErrorKind::edit_changed) {
        return fail(drop_then(store, id, std::move(edited.error())));
      }
      return fail(std::move(edited.error()));
    }
    // The note must still hold the HTML the edit was worked out on.
    QUILLORY_TRY_ASSIGN(auto written, store_write(store, [&](Connection& conn) -> Result<std::optional<ClaudeEditAccepted>> {
                          // The payload is not needed again; this makes sure that the suggestion
                          // was not answered or replaced since the read. If it was, the accept
                          // fails here instead of trying again.
                          QUILLORY_TRY(load_edit(conn, id));
                          QUILLORY_TRY_ASSIGN(auto now, claude_note_html_unsealed(conn, note_id));
                          // An empty answer means try again, with nothing written. A body that has
                          // become unusable also differs, and the next try then drops the
                          // suggestion.
                          if (now != html) return std::optional<ClaudeEditAccepted>();
                          QUILLORY_TRY(claude_suggestion_delete(conn, id, ClaudeSuggestionKind::edit));
                          NotePatch patch;
                          patch.html = *edited;
                          QUILLORY_TRY_ASSIGN(auto note, store_note_update(conn, device, note_id, patch));
                          // Pairs the old HTML with the stamp the body got from this update. The
                          // undo compares that stamp with the current one to see whether anyone
                          // has written since.
                          EditUndo undo{note_id,      std::string(id), *html,          note.body_stamp,
                                        payload.old, payload.new_,   payload.before, payload.after};
                          return std::optional<ClaudeEditAccepted>(ClaudeEditAccepted{std::move(note), std::move(undo)});
                        }));
    if (written) return std::move(*written);
  }
  // Three tries lost to other writers end as an edit that no longer fits.
  return fail(drop_then(store, id, CoreError::claude(ClaudeErrorKind::edit_changed)));
}

Result<Note> claude_suggestion_undo(const Store& store, const EditUndo& undo) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) -> Result<Note> {
    QUILLORY_TRY_ASSIGN(auto stamp, claude_note_body_stamp(conn, undo.note_id));
    // Checked before anything is written, so a refused undo neither restores the body nor brings
    // the suggestion back.
    if (!stamp || *stamp != undo.stamp) return fail(CoreError::claude(ClaudeErrorKind::undo_changed));
    QUILLORY_TRY(claude_suggestion_put_back_edit(conn, undo.id, undo.note_id, json_to_string(edit_undo_payload(undo))));
    NotePatch patch;
    patch.html = undo.html;
    return store_note_update(conn, device, undo.note_id, patch);
  });
}

Status claude_suggestion_discard(const Store& store, std::string_view id) {
  // The kind is passed along so that the id of a tags suggestion is refused here, as an edit's id
  // is when dismissing.
  return store_write(store, [&](Connection& conn) { return claude_suggestion_delete(conn, id, ClaudeSuggestionKind::edit); });
}

Status claude_suggestion_dismiss(const Store& store, std::string_view id) {
  return store_write(store, [&](Connection& conn) { return claude_suggestion_delete(conn, id, ClaudeSuggestionKind::tags); });
}

Result<Note> claude_suggestion_add_tag(const Store& store, std::string_view id, std::string_view name) {
  const std::string& device = store.device_id();
  // Only white space is trimmed. A leading # stays and would have to match the stored name.
  const std::string_view wanted = text_trim_white_space(name);
  return store_write(store, [&](Connection& conn) -> Result<Note> {
    QUILLORY_TRY_ASSIGN(auto loaded, load_tags(conn, id));
    auto& [note_id, payload] = loaded;
    auto it = std::ranges::find_if(payload.names, [&](const std::string& n) { return detect::ascii_iequals(n, wanted); });
    if (it == payload.names.end()) return fail(changed());
    // Copied before the erase, which invalidates the iterator and the string it points to.
    const std::string found = *it;
    payload.names.erase(it);
    // A payload without names does not read, so the row goes with its last name. Otherwise it
    // keeps its id, and the user can go on answering the same suggestion.
    if (payload.names.empty()) {
      QUILLORY_TRY(claude_suggestion_delete(conn, id, ClaudeSuggestionKind::tags));
    } else {
      QUILLORY_TRY(claude_suggestion_set_payload(conn, id, json_to_string(payload)));
    }
    const std::string one[] = {found};
    return add_names(conn, device, note_id, one);
  });
}

Result<Note> claude_suggestion_add_all(const Store& store, std::string_view id) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) -> Result<Note> {
    QUILLORY_TRY_ASSIGN(auto loaded, load_tags(conn, id));
    // The names are already in memory, so the row can go first. If adding them fails, the
    // transaction brings it back.
    QUILLORY_TRY(claude_suggestion_delete(conn, id, ClaudeSuggestionKind::tags));
    return add_names(conn, device, loaded.first, loaded.second.names);
  });
}

}  // namespace quillory
