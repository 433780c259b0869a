// Test support for the settings records: a real store (full schema) in a
// fresh temporary folder, with helpers to plant and inspect settings rows.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/test_store.h"

namespace quillory::testing_settings {

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts.has_value()) << ts.error().display();
    ts_.emplace(std::move(*ts));
  }

  [[nodiscard]] const Store& store() const { return ts_->store(); }
  [[nodiscard]] const std::filesystem::path& data_dir() const { return ts_->data_dir(); }

  void exec(const std::string& sql, std::initializer_list<SqlValue> params = {}) {
    auto r = store_read(store(), [&](Connection& c) { return core_result(execute(c, sql, params)); });
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().display();
  }
  // Plants the text under the key as it stands, valid JSON or not.
  void put(const std::string& key, const std::string& text) {
    exec("INSERT OR REPLACE INTO settings (key, json) VALUES (?1, ?2)", {key, text});
  }
  // The stored text of a key, or none.
  std::optional<std::string> stored(const std::string& key) {
    auto r = store_read(store(), [&](Connection& c) {
      return absent_if_no_row(query_row(c, "SELECT json FROM settings WHERE key = ?1", {key}, rows::text0));
    });
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }
  void add_stack(const std::string& id, bool archived = false) {
    exec("INSERT INTO stacks (id, name, created_at, modified_at, archived_at) VALUES (?1, ?1, ?2, ?2, ?3)",
         {id, std::string("2024-01-01T00:00:00.000Z"),
          archived ? SqlValue(std::string("2024-02-01T00:00:00.000Z")) : SqlValue()});
  }

 private:
  std::optional<TestStore> ts_;
};

}  // namespace quillory::testing_settings
