/*
 * Gathers tag colours and smart stacks from the database into the two maps of a `SharedFile`, in
 * four reads. Live rows go in first and tombstones are laid over them through
 * `shared_entry_winner`, so a key ends with one entry, either a value or a deletion. A failed read
 * returns its error and no partial content.
 */
#include "core/sync/shared/shared_local.h"

#include "core/smart_stacks/smart_stack_store.h"
#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/tags/shared_tombstones.h"

namespace quillory {

nlohmann::json smart_stack_serialize(const SmartStack& stack) {
  std::string text;
  smart_stack_write_json(smart_stacks::Stored{stack, std::nullopt}, text);
  return nlohmann::json::parse(text);  // our own compact text: always one object
}

void shared_entry_put(std::map<std::string, SharedTagColor>& colors, const std::string& key, SharedTagColor entry) {
  auto it = colors.find(key);
  if (it == colors.end()) {
    colors.emplace(key, std::move(entry));
    return;
  }
  // The winner comes back as a reference to one of the two arguments, so comparing addresses tells
  // which won. The move has to wait until after that comparison.
  if (&shared_entry_winner(it->second, entry) == &entry) it->second = std::move(entry);
}

Result<SharedFile> sync_shared_local_read(Connection& conn) {
  SharedFile out;
  QUILLORY_TRY(
      query_each(conn, "SELECT name, color, color_stamp FROM tags WHERE color_stamp IS NOT NULL", {},
                 [&out](const Row& r) -> SqlStatus {
                   QUILLORY_TRY_ASSIGN(auto name, r.text(0));
                   QUILLORY_TRY_ASSIGN(auto color, r.opt_word<PaperColor>(1, enum_from_name<PaperColor>));
                   QUILLORY_TRY_ASSIGN(auto stamp_text, r.lenient_text(2));
                   auto stamp = stamp_text ? stamp_from_json(*stamp_text) : std::nullopt;
                   if (!stamp) return {};
                   // The key is folded to ASCII lower case, so "Work" and "work" compete for one
                   // entry instead of making two.
                   shared_entry_put(out.tag_colors, ascii_fold_lower(name), SharedTagColor{stamp, {color, false}, {}});
                   return {};
                 }));

  QUILLORY_TRY_ASSIGN(auto color_tombs, shared_tombstones_read(conn, TombstoneKind::tag_color));
  for (auto& [key, stamp] : color_tombs) {
    shared_entry_put(out.tag_colors, key, SharedTagColor{stamp, {std::nullopt, true}, {}});
  }

  QUILLORY_TRY_ASSIGN(auto stacks, smart_stacks_load(conn));
  for (const auto& stored : stacks) {
    if (!stored.stamp) continue;
    nlohmann::json definition = smart_stack_serialize(stored.stack);
    // The id becomes the map key below, so the definition does not carry it a second time.
    definition.erase("id");
    out.smart_stacks.insert_or_assign(stored.stack.id, SharedSmartStack{stored.stamp, {std::move(definition), false}, {}});
  }

  QUILLORY_TRY_ASSIGN(auto smart_tombs, shared_tombstones_read(conn, TombstoneKind::smart_stack));
  for (auto& [key, stamp] : smart_tombs) {
    // Named rather than built in place, because its address is compared with the winner's below.
    SharedSmartStack tomb{stamp, {std::nullopt, true}, {}};
    auto it = out.smart_stacks.find(key);
    if (it == out.smart_stacks.end()) {
      out.smart_stacks.emplace(key, std::move(tomb));
    } else if (&shared_entry_winner(it->second, tomb) == &tomb) {
      it->second = std::move(tomb);
    }
  }
  return out;
}

Result<SharedFile> store_read_shared_local(const Store& store) {
  return store_read(store, [](Connection& c) { return sync_shared_local_read(c); });
}

}  // namespace quillory
