// This PC's side of the shared file, gathered from the store: every tag
// colour and smart stack that carries a stamp, and the tombstones of removed
// ones, each competing with a live entry of the same key by stamp.
//
// Runs on the caller's connection, inside its read or transaction; writes
// nothing and does not touch the clock.
#pragma once

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/settings/smart_stack.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/files/shared_file.h"

namespace quillory {

// The smart stack as a JSON object with "id", "name", "filter", "period",
// "sort", "view" and "tag" only when it has one.
[[nodiscard]] nlohmann::json smart_stack_serialize(const SmartStack& stack);

// A tag colour entry under `key`: taken when the key is free, else the winner
// of the present entry and this one stays.
void shared_entry_put(std::map<std::string, SharedTagColor>& colors, const std::string& key, SharedTagColor entry);

// The shared content as the store holds it (the file's rest empty). A colour
// that is not a paper colour word fails `db`; a stamp that does not read only
// skips its row; an unreadable smart stack list is `invalid_input`.
[[nodiscard]] Result<SharedFile> sync_shared_local_read(Connection& conn);

// The same under the store's connection lock.
[[nodiscard]] Result<SharedFile> store_read_shared_local(const Store& store);

}  // namespace quillory
