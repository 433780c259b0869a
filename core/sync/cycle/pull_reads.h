// What a pull reads of the store: which notes of a PC's fetch list it
// already has, and this PC's own note file records of given notes. Each is
// one read under the connection lock; neither writes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/note_file.h"
#include "core/sync/own_file.h"

namespace quillory {

// One note of a PC's fetch list: whether its head named it (then with the
// entry's seq and version vector) or it is fetched on other grounds.
struct FetchItem {
  bool listed = false;
  std::uint64_t seq = 0;
  VersionVector vv;
};
using FetchList = std::map<std::string, FetchItem, std::less<>>;

// The listed notes that need no fetch: no re-push mark in the stack, and a
// last-synced base whose version already covers the entry's.
[[nodiscard]] Result<std::set<std::string>> sync_pending_note_bases(const Store& store, std::string_view stack_id,
                                                                    const FetchList& list);

// This PC's readable own-file records of the given notes in the stack, in id order.
[[nodiscard]] Result<std::vector<std::pair<std::string, OwnFile>>> sync_own_files_of_notes(
    const Store& store, std::string_view stack_id, const std::set<std::string, std::less<>>& note_ids);

}  // namespace quillory
