/*
 * Drives main_window_close_to_tray against a headless window and a stub page that opens a theme
 * import in the middle of the flush, then checks that both the window and the import session are
 * gone. The stub answers from inside emit_to, so the import exists before the acknowledgement is
 * given.
 */
#include "desktop/windows/main_window_close.h"

#include <gtest/gtest.h>

#include "desktop/app/app_test_support.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/platform/headless/headless_windows.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {
namespace {

// Plays the main page: a flush request is answered after `during_flush` ran.
struct FlushingPage final : platform::EventTarget {
  // Must be set before a flush request arrives, because emit_to dereferences it. The test
  // registers the same object with the handle, so the acknowledgement lands in the state the
  // handle gives out.
  std::shared_ptr<MainWindowState> state;
  std::function<void()> during_flush;
  void emit(std::string_view, std::string) override {}
  void emit_to(std::string_view window, std::string_view event, std::string payload_json) override {
    if (event != "flush-request") return;
    // Runs ahead of the acknowledgement, so whatever it changes is in place while the request is
    // still unanswered.
    if (during_flush) during_flush();
    (void)main_window_flush_ack(*state, window, nlohmann::json::parse(payload_json).at("id").get<std::uint64_t>());
  }
};

// Theme sessions belong to the main page; one opened while the closing
// window still flushes must not outlive the window.
TEST(MainWindowClose, ThemeSessionsOpenedDuringTheFlushGoWithTheWindow) {
  AppFixture f;
  AppHandle handle(f.runtime);
  auto windows = std::make_shared<platform::HeadlessWindows>();
  ASSERT_TRUE(windows->create(main_window_look(std::nullopt, false)));
  auto state = std::make_shared<MainWindowState>();
  auto imports = std::make_shared<ThemeImports>();
  auto page = std::make_shared<FlushingPage>();
  page->state = state;
  page->during_flush = [&imports] {
    std::lock_guard lock(imports->mutex);
    imports->session = ThemeImportSession{"ticket", {}};
  };
  handle.manage<platform::WindowShell>(windows);
  handle.manage<platform::EventTarget>(page);
  handle.manage<MainWindowState>(state);
  handle.manage<ThemeImports>(imports);
  handle.manage<AppState>(f.app);

  f.blocking([&handle] {
    main_window_close_to_tray(handle);
    return 0;
  });

  EXPECT_FALSE(windows->window_exists("main"));
  // The session is written under this mutex by the page, so it is read under it too.
  std::lock_guard lock(imports->mutex);
  EXPECT_FALSE(imports->session.has_value()) << "the import picked during the flush was kept after the window went";
}

}  // namespace
}  // namespace quillory::desktop
