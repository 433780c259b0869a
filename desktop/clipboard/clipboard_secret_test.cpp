// The clearing task of a copied secret: a step that panics ends the task and
// says so under the background work's log target; a clipboard that stays
// busy is not tried for ever.
#include "desktop/clipboard/clipboard_secret.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "desktop/app/app_test_support.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

class BrokenClipboard final : public platform::Clipboard {
 public:
  bool write_secret_text(std::string_view) override { return true; }
  ClearOutcome clear_if_same(const std::function<bool(std::string_view)>&) override {
    throw std::runtime_error("the clipboard broke");
  }
};

TEST(ClipboardClearTask, AStepThatPanicsEndsTheTaskWithTheBackgroundLine) {
  LogCapture log;
  AppFixture f;
  {
    std::lock_guard lock(f.app->clipboard_mutex);
    f.app->clipboard_clear = ClipboardClear{.due = time_now_ms() - std::chrono::seconds(1), .hash = {}};
  }
  clipboard_clear_task_start(f.app, std::make_shared<BrokenClipboard>());
  const std::string line = "[quillory_desktop_lib::background][ERROR] the clipboard clear panicked";
  const auto written = [&] {
    for (const auto& l : log.lines()) {
      if (l.find(line) != std::string::npos) return true;
    }
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!written() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(written());
}

// Another program that never lets the clipboard be opened.
class BusyClipboard final : public platform::Clipboard {
 public:
  int asked = 0;
  bool write_secret_text(std::string_view) override { return true; }
  ClearOutcome clear_if_same(const std::function<bool(std::string_view)>&) override {
    ++asked;
    return ClearOutcome::busy;
  }
};

// A busy clipboard is tried every 2 seconds for 2 minutes of the steady
// clock from the first try, also when that try comes long after the due time
// (the PC slept, or the clock was set forward); then the task ends, says so
// once, and keeps the record, which the clearing at exit still tries.
TEST(ClipboardClearStep, ABusyClipboardIsTriedFor2MinutesFromTheFirstTry) {
  using namespace std::chrono_literals;
  for (const auto late : {0ms, std::chrono::milliseconds(3h)}) {
    LogCapture log;
    AppFixture f;
    const Timestamp due = time_now_ms();
    {
      std::lock_guard lock(f.app->clipboard_mutex);
      f.app->clipboard_clear = ClipboardClear{.due = due, .hash = {}};
    }
    BusyClipboard busy;
    const Timestamp first = due + late;
    const auto steady_first = std::chrono::steady_clock::now();
    std::optional<Timestamp> next = first;
    Timestamp last = first;
    for (int step = 0; next && step < 1000; ++step) {
      last = *next;
      next = clipboard_clear_step(*f.app, busy, last, steady_first + (last - first));
      if (next) {
        EXPECT_EQ(*next, last + 2s);
      }
    }
    EXPECT_FALSE(next) << "the retries end";
    EXPECT_EQ(last, first + 2min) << "the last try is 2 minutes after the first";
    EXPECT_EQ(busy.asked, 61);
    EXPECT_EQ(log.count("another program kept the clipboard busy for 2 minutes, so a copied secret may still be on it"),
              1u);
    {
      std::lock_guard lock(f.app->clipboard_mutex);
      EXPECT_TRUE(f.app->clipboard_clear.has_value()) << "the record stays";
    }
    EXPECT_FALSE(clipboard_clear_step(*f.app, busy, std::nullopt));
    EXPECT_EQ(busy.asked, 62) << "the clearing at exit still tries";
  }
}

}  // namespace
}  // namespace quillory::desktop
