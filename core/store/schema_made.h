// The schema this program makes: the sqlite_schema entries that the
// migrations leave at each schema version, and the test whether a database
// holds exactly those.
//
// A database file from outside (a snapshot to restore) can carry triggers,
// views, indexes on expressions and tables whose CHECK or DEFAULT clauses call
// functions: SQL that would run inside the program's own statements once the
// file is the store. Only a file whose every entry matches ours by type,
// name, table and SQL text is taken as one this program made.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

struct SchemaEntry {
  std::string type;
  std::string name;
  std::string table;
  std::optional<std::string> sql;  // none for the indexes SQLite makes itself

  auto operator<=>(const SchemaEntry&) const = default;
};

// Every entry of the connection's main schema, in (type, name) order.
[[nodiscard]] Result<std::vector<SchemaEntry>> schema_entries(Connection& conn);

// The entries a new database holds after migration steps 1..`version`,
// made in memory with the real steps; `internal` outside 1..kSchemaVersion.
[[nodiscard]] Result<std::vector<SchemaEntry>> schema_made_at(int version);

// True when the database's user_version is a version this program knows
// (1..kSchemaVersion) and its entries are exactly the ones of that version.
// Reads only the schema: nothing of the database's own SQL runs.
[[nodiscard]] Result<bool> schema_is_ours(Connection& conn);

}  // namespace quillory
