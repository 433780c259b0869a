#include "core/notes/bulk/note_merge.h"

#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/notes/bulk/note_ids_check.h"
#include "core/notes/bulk/tag_name_fold.h"
#include "core/notes/note_create.h"
#include "core/notes/note_load.h"
#include "core/notes/note_tags.h"
#include "core/notes/prepared_body.h"
#include "core/store/stream/note_removal.h"

namespace quillory {

namespace {

// Between two joined bodies, so each merged note still starts a paragraph of
// its own.
constexpr std::string_view kSeparator = "<p></p>";

// What the merge gathers from the chosen notes before it writes anything.
struct MergeParts {
  std::string stack_id;
  std::string html;
  std::vector<std::string> tag_names;  // first-seen order, first spelling
  std::unordered_set<std::string> folded;  // tag_name_fold of each
};

// Adds the note's body and tags to the parts, or answers why it cannot join.
Status gather(MergeParts& parts, const Note& note, bool first) {
  if (note.archived_at || note.deleted_at || !note.body) {
    return fail(CoreError::invalid_input("Merge uses active notes outside the Vault."));
  }
  if (first) {
    parts.stack_id = note.stack_id;
  } else if (note.stack_id != parts.stack_id) {
    return fail(CoreError::invalid_input("Choose notes from one stack to merge."));
  }
  // The separator counts for the first note too: a body that only just fits
  // alone is refused rather than allowed to fail later in the insert.
  const std::string& html = note.body->html;
  if (parts.html.size() + kSeparator.size() + html.size() > kStoredBodyMaxBytes) {
    return fail(CoreError(ErrorCode::body_too_large));
  }
  if (!parts.html.empty()) parts.html += kSeparator;
  parts.html += html;

  for (const Tag& tag : note.tags) {
    if (parts.folded.insert(tag_name_fold(tag.name)).second) parts.tag_names.push_back(tag.name);
  }
  return {};
}

Result<Note> merge_body(Connection& conn, std::string_view device_id, std::span<const std::string> note_ids) {
  MergeParts parts;
  for (std::size_t i = 0; i < note_ids.size(); ++i) {
    QUILLORY_TRY_ASSIGN(auto note, store_note_load(conn, device_id, note_ids[i]));
    QUILLORY_TRY(gather(parts, note, i == 0));
  }

  NewNote fresh;
  fresh.html = std::move(parts.html);
  fresh.hashtags = false;  // the merged notes' tags are carried over below, not re-read from text
  QUILLORY_TRY_ASSIGN(auto created,
                      store_note_insert(conn, device_id, parts.stack_id, fresh, tag_resolver_ensure_by_name()));

  QUILLORY_TRY_ASSIGN(auto tagged, store_note_set_tags(conn, device_id, created.id, parts.tag_names));

  QUILLORY_TRY(store_notes_set_removed(conn, device_id, note_ids, RemovalColumn::archived_at, true));
  return tagged;
}

}  // namespace

Result<Note> store_note_merge(const Store& store, std::span<const std::string> note_ids) {
  QUILLORY_TRY(note_ids_check(note_ids));
  if (note_ids.size() < 2) return fail(CoreError::invalid_input("Choose at least two notes to merge."));
  return store_notes_merge(store, note_ids);
}

Result<Note> store_notes_merge(const Store& store, std::span<const std::string> note_ids) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) { return merge_body(conn, device, note_ids); });
}

}  // namespace quillory
