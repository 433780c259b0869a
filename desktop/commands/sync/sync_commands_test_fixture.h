// A command fixture with a registered sync worker handle whose channel the
// test reads (no worker thread runs), and plain SQL on the open store.
#pragma once

#include <optional>
#include <string>

#include "core/store/query.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

// Base lets a test add the worker to a richer fixture, as the held-note tests do with the vault
// one. Its members need `this->` because the base depends on the template parameter.
template <class Base = CommandFixture>
struct SyncFixtureOf : Base {
  std::shared_ptr<SyncWorker> worker = std::make_shared<SyncWorker>();
  SyncFixtureOf() {
    worker->shared = std::make_shared<SyncWorkerShared>();
    // Registering the handle is what lets the commands find it through state<SyncWorker>().
    this->ctx->handle()->manage(worker);
  }
  // Takes one message off the channel without waiting, so each call consumes what it returns. Any
  // other status, such as an empty channel, gives nullopt.
  std::optional<SyncMessage> sent() {
    auto r = worker->shared->channel.try_recv();
    return r.status == RecvStatus::message ? std::optional(r.message) : std::nullopt;
  }
  void sql(const std::string& text, Params params = {}) {
    auto done = this->blocking([&] {
      return app_read(*this->app, [&](const Store& s) {
        return store_read(s, [&](Connection& c) { return core_result(execute(c, text, params)); });
      });
    });
    // ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(done);
  }
  SqlValue value(const std::string& text, Params params = {}) {
    auto got = this->blocking([&] {
      return app_read(*this->app, [&](const Store& s) {
        return store_read(s, [&](Connection& c) { return core_result(query_row(c, text, params, rows::value0)); });
      });
    });
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(got) << text;
    return got ? *got : SqlValue();
  }
  void add_stack(const std::string& id, const std::string& sync) {
    // ?1 is bound twice, so the stack's name equals its id.
    sql("INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, ?1, 9, ?2, "
        "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
        {id, sync});
  }
};

using SyncCommandFixture = SyncFixtureOf<>;

}  // namespace quillory::desktop
