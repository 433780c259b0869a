// Store opening: makes the Store of one data folder.
//
// store_open creates the data folder (0700) and its sub-folders, opens the one
// connection (the database file is created 0600), refuses a database written
// by a newer build before touching it, switches to WAL, sets the connection's
// pragmas, takes the pre-upgrade copy, migrates, checks that foreign keys are
// on, makes sure this PC has a device id and returns the Store. The path must
// be absolute: a relative path would depend on the working directory, and
// SQLite would read a text beginning "file:" as a URI.
#pragma once

#include <filesystem>
#include <optional>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/snapshots/snapshot_writer.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// `snapshot_scrub` goes to the writer of the pre-upgrade snapshot (see
// core/store/snapshots/snapshot_writer.h); the application's opening gives
// the sync tables' one.
[[nodiscard]] Result<Store> store_open(const std::filesystem::path& database_path,
                                       SnapshotCopyScrub snapshot_scrub = nullptr);

// The connection with the store's open flags (read-write, create, URI, no
// SQLite mutex) and extended result codes on; no busy timeout yet (the
// connection's pragmas set it).
[[nodiscard]] SqlResult<Connection> store_open_connection(const std::filesystem::path& database_path);

// journal_mode=WAL, tried 5 times 20 ms apart while busy or locked, then
// `busy`. On a connection without a busy timeout (as opened) each try answers
// at once, so another program holding the database is answered in about 0.1 s.
[[nodiscard]] Status store_enable_wal(Connection& conn);

// The per-connection pragmas, in order: synchronous NORMAL, foreign_keys ON,
// busy_timeout 5000, temp_store MEMORY, secure_delete ON, recursive_triggers
// OFF (so a trigger's own writes never fire triggers again).
[[nodiscard]] Status store_configure_connection(Connection& conn);

// This PC's id from the settings row `device_id` (a JSON string), made and
// stored in one immediate transaction when the row is missing. `internal`
// when the stored value is not a JSON string.
[[nodiscard]] Result<std::string> store_ensure_device_id(Connection& conn);

// The time of this process's first successful store open, once set.
[[nodiscard]] std::optional<Timestamp> store_first_open_time();

}  // namespace quillory
