/*
 * Applies one action to a list of notes inside a single write transaction. The entry point checks
 * the ids, then the transaction walks them in order and dispatches on the action's variant to the
 * matching one-note operation. The pinned tops are shared across the walk, and adding tags first
 * forms a union with the tags the note has. An error from one note ends the walk and is answered
 * in place of the count.
 */
#include "core/notes/bulk/note_bulk.h"

#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "core/notes/bulk/note_ids_check.h"
#include "core/notes/bulk/tag_name_fold.h"
#include "core/notes/note_load.h"
#include "core/notes/note_tags.h"
#include "core/store/stream/note_lifecycle.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

Status add_tags(Connection& conn, std::string_view device_id, std::string_view note_id,
                std::span<const std::string> names) {
  QUILLORY_TRY_ASSIGN(auto note, store_note_load(conn, device_id, note_id));
  // Setting tags replaces the whole list, so the note's current names go in with the added ones;
  // passing only the added names would drop the rest.
  std::vector<std::string> wanted = bulk_tag_names_union(note.tags, names);
  QUILLORY_TRY(store_note_set_tags(conn, device_id, note_id, wanted));
  return {};
}

// One note's share of the action. The per-note answers would be discarded, so
// the variants that skip reading the note back are used.
Status apply_one(Connection& conn, std::string_view device_id, std::string_view note_id,
                 const NoteBulkAction& action, PinnedTops& tops) {
  return std::visit(
      [&](const auto& a) -> Status {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, NoteBulkPin>) {
          return store_note_apply_pin(conn, device_id, note_id, a.pinned, tops);
        } else if constexpr (std::is_same_v<A, NoteBulkColor>) {
          return store_note_apply_color(conn, device_id, note_id, a.color);
        } else if constexpr (std::is_same_v<A, NoteBulkAddTags>) {
          return add_tags(conn, device_id, note_id, a.names);
        } else {
          // A variant added to NoteBulkAction without a branch here stops the build instead of
          // being run as a move.
          static_assert(std::is_same_v<A, NoteBulkMove>);
          return store_note_apply_move(conn, device_id, note_id, a.stack_id);
        }
      },
      action);
}

}  // namespace

std::vector<std::string> bulk_tag_names_union(std::span<const Tag> current, std::span<const std::string> names) {
  std::vector<std::string> out;
  std::unordered_set<std::string> folded;
  out.reserve(current.size() + names.size());
  folded.reserve(current.size() + names.size());
  for (const Tag& tag : current) {
    out.push_back(tag.name);
    folded.insert(tag_name_fold(tag.name));
  }
  for (const std::string& name : names) {
    // Only the comparison is trimmed and folded. With a current tag "Urgent", adding " New ",
    // "new" and "urgent" gives "Urgent" and " New ".
    if (folded.insert(tag_name_fold(text_trim_white_space(name))).second) out.push_back(name);
  }
  return out;
}

Result<std::uint32_t> store_note_bulk(const Store& store, std::span<const std::string> note_ids,
                                      const NoteBulkAction& action) {
  QUILLORY_TRY(note_ids_check(note_ids));
  return store_notes_bulk(store, note_ids, action);
}

Result<std::uint32_t> store_notes_bulk(const Store& store, std::span<const std::string> note_ids,
                                       const NoteBulkAction& action) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) -> Result<std::uint32_t> {
    PinnedTops tops;
    for (const std::string& id : note_ids) {
      QUILLORY_TRY(apply_one(conn, device, id, action, tops));
    }
    // The id check is not repeated here: on a direct call, an id listed twice is applied and
    // counted twice, and an empty list answers 0.
    return static_cast<std::uint32_t>(note_ids.size());
  });
}

}  // namespace quillory
