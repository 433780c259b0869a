// Schema migrations: the numbered steps that bring a database to the latest
// schema version, and the runner that applies the missing ones.
//
// The schema version is SQLite's user_version: 0 for a database never
// migrated, N once steps 1..N have run. All pending steps run in one
// "BEGIN DEFERRED" transaction, so a database is only ever at its old version
// or at the target: a failure rolls everything back and answers `migration`.
// A database of a newer version than this build knows is refused with
// `store_too_new` before anything is written.
#pragma once

#include <span>
#include <string>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

inline constexpr int kSchemaVersion = 28;

// The SQL batch of each step; element k is step k + 1.
[[nodiscard]] std::span<const std::string> migration_steps();

// PRAGMA user_version, as `busy` / `db` on failure.
[[nodiscard]] Result<int> schema_version(Connection& conn);

// Brings the database to kSchemaVersion.
[[nodiscard]] Status store_migrate(Connection& conn);

// Runs the missing steps up to `target` only (1..kSchemaVersion), with the same
// transaction and failure rules; lets tests build databases of older versions
// with the real steps.
[[nodiscard]] Status store_migrate_to(Connection& conn, int target);

}  // namespace quillory
