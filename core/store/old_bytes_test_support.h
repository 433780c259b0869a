// Test support: removed text left in the unused space of a store's pages, as
// secure_delete alone leaves it, and a look at the raw bytes of the database
// file and its log for it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/store/query.h"
#include "core/store/store.h"

namespace quillory::testing {

// Rows of 100 to 1,500 bytes in a table of their own (made anew each time), each version starting
// with a marker word, rewritten at other sizes round after round (which makes
// SQLite rebuild their pages); then every second row is deleted and the log
// carried into the file. Answers the markers of every version that is gone:
// replaced, or deleted with its row. With 200 rows and 4 rounds some of them
// stay in the file.
inline std::vector<std::string> leave_old_bytes(const Store& store, int rows = 200, int rounds = 4) {
  // Each statement its own transaction, so the pages reach the file (through
  // the log) at every step, as a user's separate edits do.
  auto run = [&](std::string_view sql, Params params) {
    auto r = store_write(store, [&](Connection& c) { return core_result(execute(c, sql, params)); });
    EXPECT_TRUE(r) << sql << ": " << r.error().display();
  };
  run("DROP TABLE IF EXISTS old_bytes", {});
  run("CREATE TABLE old_bytes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)", {});
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> size(100, 1500);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::vector<std::string> current(static_cast<std::size_t>(rows) + 1);
  std::vector<std::string> gone;
  for (int round = 0; round <= rounds; ++round) {
    for (int i = 1; i <= rows; ++i) {
      std::string& marker = current[static_cast<std::size_t>(i)];
      if (round > 0) gone.push_back(marker);
      marker = "mk" + std::to_string(i) + "r" + std::to_string(round) + "end";
      std::string filler;
      for (const std::size_t n = size(rng); filler.size() < n;) {
        filler += filler.size() % 7 == 6 ? ' ' : static_cast<char>(letter(rng));
      }
      const std::string body = marker + " " + filler;
      run(round == 0 ? "INSERT INTO old_bytes (id, body) VALUES (?1, ?2)"
                     : "UPDATE old_bytes SET body = ?2 WHERE id = ?1",
          {i, body});
    }
  }
  for (int i = 2; i <= rows; i += 2) gone.push_back(current[static_cast<std::size_t>(i)]);
  run("DELETE FROM old_bytes WHERE id % 2 = 0", {});
  auto checkpoint = store_read(store, [](Connection& c) { return core_result(store_checkpoint_truncate(c)); });
  EXPECT_TRUE(checkpoint) << checkpoint.error().display();
  return gone;
}

// The markers found in the raw bytes of the database file and its log.
inline std::vector<std::string> markers_on_disk(const std::filesystem::path& database,
                                                const std::vector<std::string>& markers) {
  std::vector<std::string> found;
  for (const char* companion : {"", "-wal"}) {
    std::ifstream in(database.string() + companion, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& m : markers) {
      if (bytes.find(m) != std::string::npos) found.push_back(m + companion);
    }
  }
  return found;
}

}  // namespace quillory::testing
