// What a pull reads of the store about one PC's fetch list: which listed
// notes it already has. One read under the connection lock; writes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/note_file.h"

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

}  // namespace quillory
