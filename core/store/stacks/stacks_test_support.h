// Test support for the stacks store: a fresh store per test with helpers to
// run raw SQL and read single values back.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/records/stack_record.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/test_store.h"

namespace quillory {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts) << ts.error().display();
    ts_.emplace(std::move(*ts));
  }

  [[nodiscard]] const Store& store() const { return ts_->store(); }

  void exec(std::string_view sql, Params params = {}) {
    auto done = store_write(store(), [&](Connection& c) { return core_result(execute(c, sql, params)); });
    ASSERT_TRUE(done) << sql << ": " << done.error().display();
  }

  // Column 0 of the first row, NULL as none.
  [[nodiscard]] std::optional<std::string> text(std::string_view sql, Params params = {}) {
    auto v = store_read(store(), [&](Connection& c) {
      return core_result(query_row(c, sql, params, [](const Row& r) { return r.lenient_text_bytes(0); }));
    });
    EXPECT_TRUE(v) << sql << ": " << v.error().display();
    return v ? *v : std::nullopt;
  }

  [[nodiscard]] std::int64_t count(std::string_view sql, Params params = {}) {
    auto v = store_read(store(), [&](Connection& c) { return core_result(query_row(c, sql, params, rows::i64_0)); });
    EXPECT_TRUE(v) << sql << ": " << v.error().display();
    return v ? *v : -1;
  }

  [[nodiscard]] std::optional<Timestamp> clock() {
    auto v = store_read(store(), [](Connection& c) { return clock_load(c); });
    EXPECT_TRUE(v);
    return v ? *v : std::nullopt;
  }

  Stack make_stack(std::string name, std::optional<PaperColor> color = PaperColor::blue) {
    auto s = store_stack_insert(store(), NewStack{std::move(name), color, std::nullopt});
    EXPECT_TRUE(s) << s.error().display();
    return s ? *s : Stack{};
  }

  std::optional<TestStore> ts_;
};

// The sentence an `invalid_input` carries, or "" for any other answer.
template <class T>
[[nodiscard]] std::string invalid_sentence(const Result<T>& r) {
  if (r || r.error().code() != ErrorCode::invalid_input) return {};
  return r.error().detail();
}

}  // namespace quillory
