// The store opening the application calls: the base opening (folders,
// connection, WAL, pragmas, the pre-upgrade copy, the migration, the
// foreign-key check and this PC's device id), then what needs the modules
// above the base store: the picture folder is brought in step with its table,
// and a store without any stack gets its first stack, "Random".
//
// A failing step ends the open with its error and closes the connection;
// folders made on the way stay, and no step is undone. Called at start-up and
// again by a restore for the restored database.
#pragma once

#include <filesystem>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

// `database_path` must be absolute (see store_open).
[[nodiscard]] Result<Store> store_open_full(const std::filesystem::path& database_path);

}  // namespace quillory
