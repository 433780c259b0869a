// Test support for backups: a store in a temporary data folder with notes
// and pictures written straight into its tables and picture folder.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/crypto/sha256.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/test_store.h"

namespace quillory::backup_test {

// Each call is its own `store_write`, so two statements run through it do not succeed or fail
// together.
inline Status exec(const Store& store, const std::string& sql, std::vector<SqlValue> params = {}) {
  return store_write(store, [&](Connection& c) -> Status {
    auto n = execute(c, sql, params);
    if (!n) return fail(core_error_from_sqlite(n.error()));
    return {};
  });
}

// The id is fixed and a repeat insert is ignored, so `add_note` can call this before every note.
inline void add_stack(const Store& store) {
  (void)exec(store,
             "INSERT OR IGNORE INTO stacks (id, name, sort, created_at, modified_at) VALUES ('s1', 'Notes', 0, "
             "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
}

// The note row goes in before the body that names it. `refs` is stored as given, and the default
// is an empty JSON list.
inline Status add_note(const Store& store, const std::string& id, const std::string& refs = "[]") {
  add_stack(store);
  QUILLORY_TRY(exec(store,
                    "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, 's1', "
                    "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                    {id}));
  return exec(store,
              "INSERT INTO bodies (note_id, html, plain_text, body_hash, attachment_refs) VALUES (?1, '<p>x</p>', "
              "'x', 'h', ?2)",
              {id, refs});
}

// A picture row with its file (content `bytes`); answers its hash.
inline std::string add_picture(const Store& store, const std::string& bytes, bool sealed = false,
                               bool write_file = true) {
  // The content's hash is both the row's key and the file's name, so the same bytes lead to the
  // same file.
  const std::string hash = sha256_hex(bytes);
  (void)exec(store,
             "INSERT INTO attachments (hash, mime, bytes, created_at, in_sealed_note) VALUES (?1, 'image/png', ?2, "
             "'2026-01-01T00:00:00.000Z', ?3)",
             {hash, static_cast<std::int64_t>(bytes.size()), static_cast<std::int64_t>(sealed ? 1 : 0)});
  // Passing false for `write_file` gives a row whose picture is absent from the disk.
  if (write_file) {
    const auto dir = store.data_dir() / "attachments" / hash.substr(0, 2);
    std::filesystem::create_directories(dir);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the hash is returned. A hash starting "ab3f" lands in
    // `attachments/ab/`.
    std::ofstream(dir / hash, std::ios::binary) << bytes;
  }
  return hash;
}

// Reads a database file directly through SQLite, without a `Store`, as needed for the copy inside
// a snapshot folder. A file that cannot be opened or queried gives an empty set, the same as one
// without notes.
inline std::set<std::string> note_ids_in(const std::filesystem::path& database) {
  std::set<std::string> ids;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id FROM notes", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    // Finalizing comes before the close, which would otherwise fail as busy. After a failed
    // prepare `st` is null, and finalizing null does nothing.
    sqlite3_finalize(st);
  }
  // Runs after a failed open too, since SQLite may still have handed out a handle that must be
  // released.
  sqlite3_close(db);
  return ids;
}

// Asks the open store itself; a failed read also gives an empty set.
inline std::set<std::string> note_ids(const Store& store) {
  auto ids = store_read(store, [](Connection& c) -> Result<std::set<std::string>> {
    std::set<std::string> out;
    QUILLORY_TRY_ASSIGN(auto rows, query_rows(c, "SELECT id FROM notes", {}, rows::text0));
    out.insert(rows.begin(), rows.end());
    return out;
  });
  return ids ? *ids : std::set<std::string>{};
}

// With `ec` passed, a missing folder yields an empty set instead of an exception. Sub-folders are
// named but not entered.
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

// The mask keeps the nine read, write and execute bits and drops set-id and sticky, so the result
// compares directly with an octal mode such as 0600.
inline unsigned mode_of(const std::filesystem::path& p) {
  return static_cast<unsigned>(std::filesystem::status(p).permissions()) & 0777u;
}

}  // namespace quillory::backup_test
