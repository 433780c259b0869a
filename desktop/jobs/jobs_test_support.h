// Test support for the background tasks: an AppState over a real store in a
// temporary folder, registered on an application handle with recorded
// notifications, and a few direct looks into the database for what the
// tasks leave behind (which to-dos were announced, when a note was trashed).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/store/query.h"
#include "core/store/row.h"
#include "core/store/stacks/stack_writes.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/app_test_support.h"
#include "desktop/platform/headless/headless_notifications.h"

namespace quillory::desktop::testing {

struct TaskFixture : AppFixture {
  std::shared_ptr<AppHandle> handle = std::make_shared<AppHandle>(runtime);
  std::shared_ptr<platform::HeadlessNotifications> notes = std::make_shared<platform::HeadlessNotifications>();

  explicit TaskFixture(std::optional<std::optional<std::filesystem::path>> db = std::nullopt) : AppFixture(db) {
    handle->manage(app);
    handle->manage<platform::Notifications>(notes);
  }

  // Runs `op` with the open store on the pool; fails the test on an error.
  template <class Op>
  auto with_store(Op op) {
    return blocking([&] {
      auto r = app_read(*app, op);
      EXPECT_TRUE(r) << (r ? "" : r.error().code + ": " + r.error().message);
      return r;
    });
  }

  void sql(std::string sql_text, std::vector<SqlValue> params = {}) {
    (void)with_store([&](const Store& s) {
      return store_write(s, [&](Connection& c) { return exec(c, sql_text, Params(params)); });
    });
  }

  // Column 0 of every row, as text.
  std::vector<std::string> texts(std::string sql_text) {
    auto r = with_store([&](const Store& s) {
      return store_read(s, [&](Connection& c) {
        return core_result(query_rows(c, sql_text, {}, [](const Row& row) { return row.text(0); }));
      });
    });
    return r ? *r : std::vector<std::string>{};
  }

  std::string stack(const std::string& name = "Inbox") {
    auto made = with_store([&](const Store& s) { return store_stack_insert(s, NewStack{name, {}, {}}); });
    return made ? made->id : std::string();
  }
};

// Polls `done` every 5 ms for up to `limit`; whether it became true.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace quillory::desktop::testing
