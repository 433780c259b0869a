/*
 * Merges a shared file from another PC into the local tag colours and smart stacks. The local
 * entries are read once, and each incoming entry is then compared with the local one of the same
 * key; losers are passed over and winners are written. A removal leaves a tombstone with its
 * stamp, and a value that is set clears the tombstone, so the two never stand side by side for an
 * applied entry.
 */
#include "core/sync/shared/shared_apply.h"

#include "core/smart_stacks/smart_stack_store.h"
#include "core/store/clock.h"
#include "core/store/tags/shared_tombstones.h"
#include "core/store/tags/tag_writes.h"
#include "core/sync/shared/shared_local.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// Whether `remote` replaces `local` (absent: always).
template <class E>
bool remote_wins(const std::map<std::string, E>& local, const std::string& key, const E& remote) {
  const auto it = local.find(key);
  if (it == local.end()) return true;
  // An equal entry does not win, so applying the same file twice does not report a change the
  // second time.
  if (it->second == remote) return false;
  // The winner comes back as a reference to one of the two arguments, so comparing addresses tells
  // which side won.
  return &shared_entry_winner(it->second, remote) == &remote;
}

// A tag name another PC may bring here: what the tag-name rule accepts, as it
// is (a name that only the trim would make acceptable is someone else's bug).
bool tag_name_acceptable(const std::string& key) {
  // The rule returns the name as it would be stored. For " work " that is "work", which differs
  // from the key, so the name is refused.
  auto valid = text_short_name_valid(key);
  return valid && *valid == key;
}

}  // namespace

Result<bool> sync_shared_apply_in(Connection& conn, const SharedFile& file) {
  QUILLORY_TRY_ASSIGN(auto local, sync_shared_local_read(conn));
  bool changed = false;

  for (const auto& [key, entry] : file.tag_colors) {
    // The clock takes in the stamp before any check can skip the entry, so later local stamps do
    // not fall behind it.
    if (entry.stamp) QUILLORY_TRY(clock_observe(conn, entry.stamp->hlc));
    if (!entry.stamp || !tag_name_acceptable(key) || !remote_wins(local.tag_colors, key, entry)) continue;
    if (entry.value.deleted) {
      QUILLORY_TRY(shared_tombstone_put(conn, TombstoneKind::tag_color, key, *entry.stamp));
      QUILLORY_TRY(tag_color_clear_by_name(conn, key));
    } else {
      QUILLORY_TRY(shared_tombstone_delete(conn, TombstoneKind::tag_color, key));
      QUILLORY_TRY(tag_color_set_by_name(conn, key, entry.value.color, *entry.stamp));
    }
    changed = true;
  }

  for (const auto& [id, entry] : file.smart_stacks) {
    if (entry.stamp) QUILLORY_TRY(clock_observe(conn, entry.stamp->hlc));
    if (!entry.stamp || !remote_wins(local.smart_stacks, id, entry)) continue;
    if (entry.value.deleted) {
      QUILLORY_TRY(smart_stacks_merge_remote_removals(conn, id));
      QUILLORY_TRY(shared_tombstone_put(conn, TombstoneKind::smart_stack, id, *entry.stamp));
      changed = true;
      continue;
    }
    if (!entry.value.definition) continue;
    nlohmann::json definition = *entry.value.definition;
    // The map key decides the id, whatever id the definition itself carries.
    definition["id"] = id;
    auto stack = smart_stack_from_json_value(definition);
    if (!stack) continue;
    QUILLORY_TRY_ASSIGN(auto merged,
                        smart_stacks_merge_remote(conn, smart_stacks::Stored{std::move(*stack), entry.stamp}));
    // If the merge did not take the stack, its tombstone must stay and nothing counts as changed.
    if (!merged) continue;
    QUILLORY_TRY(shared_tombstone_delete(conn, TombstoneKind::smart_stack, id));
    changed = true;
  }
  return changed;
}

Result<bool> sync_shared_apply(const Store& store, const SharedFile& file) {
  return store_write(store, [&file](Connection& c) { return sync_shared_apply_in(c, file); });
}

}  // namespace quillory
