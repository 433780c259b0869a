#include "desktop/runtime/runtime.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace quillory::desktop {
namespace {

struct Outcome {
  std::string value;
  bool resumed_on_async_thread = false;
};

// Awaits a body on the pool from a task on the async runtime, the way a
// command handler does, and reports what the task saw after the await.
Outcome await_from_a_task(Runtime& rt, bool stay, bool body_throws) {
  auto done = std::make_shared<std::promise<Outcome>>();
  auto seen = done->get_future();
  auto task = [&rt, stay, body_throws, done]() -> asio::awaitable<void> {
    auto body = [body_throws]() -> std::string {
      if (body_throws) throw std::runtime_error("boom");
      return on_async_thread() ? "ran on an async thread" : "ran on the pool";
    };
    Outcome out;
    try {
      if (stay) {
        auto work = run_blocking_and_stay(rt, body);
        out.value = co_await std::move(work);
      } else {
        auto work = run_blocking(rt, body);
        out.value = co_await std::move(work);
      }
    } catch (const std::runtime_error& e) {
      out.value = std::string("caught ") + e.what();
    }
    out.resumed_on_async_thread = on_async_thread();
    done->set_value(out);
  };
  asio::co_spawn(rt.io(), std::move(task), asio::detached);
  return seen.get();
}

TEST(Runtime, ABlockingBodyRunsOnThePoolAndResumesWhereAsked) {
  Runtime rt(2, 2);
  struct Case {
    bool stay, throws;
    std::string value;
    bool on_async;
  };
  const Case cases[] = {
      {false, false, "ran on the pool", true},
      {false, true, "caught boom", true},
      {true, false, "ran on the pool", false},
      {true, true, "caught boom", false},
  };
  for (const auto& c : cases) {
    const Outcome out = await_from_a_task(rt, c.stay, c.throws);
    EXPECT_EQ(out.value, c.value) << "stay " << c.stay << " throws " << c.throws;
    EXPECT_EQ(out.resumed_on_async_thread, c.on_async) << "stay " << c.stay << " throws " << c.throws;
  }
}

TEST(Runtime, BothTheAsyncThreadsAndThePoolCountAsRuntimeThreads) {
  Runtime rt(1, 2);
  EXPECT_FALSE(on_runtime_thread());
  std::promise<std::pair<bool, bool>> on_pool, on_io;
  asio::post(rt.pool(), [&] { on_pool.set_value({on_runtime_thread(), on_async_thread()}); });
  asio::post(rt.io(), [&] { on_io.set_value({on_runtime_thread(), on_async_thread()}); });
  EXPECT_EQ(on_pool.get_future().get(), std::make_pair(true, false));  // the store may be touched there
  EXPECT_EQ(on_io.get_future().get(), std::make_pair(true, true));
}

// At the end, a task of one may still be queued on the other: dropping it
// gives its work back to a context that has to be there still.
TEST(Runtime, WorkQueuedAcrossTheTwoIsDroppedAtTheEnd) {
  auto rt = std::make_unique<Runtime>(1, 1);
  rt->io().stop();
  auto hop = [&io = rt->io()]() -> asio::awaitable<void> {
    // Never resumes: the async side has stopped, so this waits in its queue.
    co_await asio::post(io.get_executor(), asio::use_awaitable);
  };
  asio::co_spawn(rt->pool(), hop, asio::detached);
  // One pool thread: this runs once the task has queued itself on the io side.
  std::promise<void> queued;
  asio::post(rt->pool(), [&queued] { queued.set_value(); });
  queued.get_future().get();
  rt.reset();
}

}  // namespace
}  // namespace quillory::desktop
