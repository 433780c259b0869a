// The clearing task of a copied secret: a step that panics ends the task and
// says so under the background work's log target.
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

}  // namespace
}  // namespace quillory::desktop
