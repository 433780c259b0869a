// A throw-away store for the settings module's tests: a fresh database file in
// its own temporary folder holding just the tables these modules touch.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "core/store/query.h"
#include "core/store/store.h"

namespace quillory::testing_db {

class SettingsDb : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("quillory-settings-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    const auto path = dir_ / "quillory.db";
    auto conn = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE settings (key TEXT PRIMARY KEY, json TEXT NOT NULL);"
                                    "CREATE TABLE sync_clock (id INTEGER PRIMARY KEY CHECK (id = 1), hlc TEXT NOT NULL);")
                    .has_value());
    store_.emplace(path, "01HZZZZZZZZZZZZZZZZZZZZZZZ", std::move(*conn));
  }
  void TearDown() override {
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  [[nodiscard]] const Store& store() const { return *store_; }

  // Runs SQL that returns nothing, failing the test on an error.
  void exec(const std::string& sql, std::initializer_list<SqlValue> params = {}) {
    auto r = store_read(*store_, [&](Connection& c) { return core_result(execute(c, sql, params)); });
    ASSERT_TRUE(r.has_value()) << sql;
  }
  // The stored text of a settings key, or none.
  std::optional<std::string> stored(const std::string& key) {
    auto r = store_read(*store_, [&](Connection& c) {
      return absent_if_no_row(query_row(c, "SELECT json FROM settings WHERE key = ?1", {key}, rows::text0));
    });
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }

 private:
  std::filesystem::path dir_;
  std::optional<Store> store_;
};

}  // namespace quillory::testing_db
