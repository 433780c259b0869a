/*
 * The tests switch launch at login on and off through general_settings_apply and then compare
 * three things: the setting in the store, the desktop entry in a temporary autostart folder, and
 * the log. LoginFixture supplies the app, a login item bound to that folder and headless hotkeys,
 * so a patch takes the whole path from settings to file. The check made at launch is called
 * directly, against files the tests put in place by hand.
 */
#include "desktop/login_item/login_item.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "desktop/app/app_test_support.h"
#include "desktop/hotkeys/hotkeys.h"
#include "desktop/logging/log.h"
#include "desktop/login_item/desktop_entry.h"
#include "desktop/login_item/general_settings_apply.h"
#include "desktop/platform/headless/headless_shortcuts.h"

namespace quillory::desktop {
namespace {

// The space shows whether the path is quoted: without quotes, an Exec line would be split after
// "/opt/Quill".
const std::filesystem::path kExe = "/opt/Quill ory/quillory";

// Members are initialised in the order they are declared, after the AppFixture base: folder needs
// the base's dir, item needs folder, hotkeys needs system, and handle needs the base's runtime.
// Moving one above what it uses would read an object that is not built yet.
struct LoginFixture : AppFixture {
  std::filesystem::path folder = dir.path() / "config" / "autostart";
  LoginItemState item{login_item_new(false, kExe), true, folder};
  std::shared_ptr<platform::HeadlessShortcuts> system = std::make_shared<platform::HeadlessShortcuts>();
  HotkeyState hotkeys{system};
  AppHandle handle{runtime};

  // This is the release build's file name, matching the item above; a debug item writes under
  // another name and would not be seen here.
  std::filesystem::path file() const { return folder / "com.tallowmere.quillory.desktop"; }
  // A missing file gives an empty string, not an error, so a search in it simply finds nothing.
  std::string text() const {
    std::ifstream in(file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The folder comes first because ofstream creates no directories and would fail without a word.
  // The unnamed stream closes at the end of its statement, so the text is complete on disk before
  // the next call reads it.
  void write(const std::string& t) {
    std::filesystem::create_directories(folder);
    std::ofstream(file()) << t;
  }
  Answer<GeneralSettingsSaved> apply(const GeneralSettingsPatch& p) {
    return blocking([&] { return general_settings_apply(handle, *app, item, hotkeys, p); });
  }
  Answer<GeneralSettingsSaved> launch_at_login(bool on) {
    GeneralSettingsPatch p;
    p.launch_at_login = on;
    return apply(p);
  }
  // The 0 only gives blocking a value to hand back; what the check did is read from the folder
  // afterwards.
  void check_at_launch() {
    blocking([&] {
      login_item_check_at_launch(item, *app);
      return 0;
    });
  }
};

// Making an item does not fail when the path is unusable: the reason is stored in quoted_path and
// comes up when the item is used. Debug and release differ in both name and file name, so one does
// not overwrite the other's entry. The line break in "/opt/a\nb" would cut the entry's Exec line
// in two, which is why such a path is refused.
TEST(LoginItem, NamesAndPathFailures) {
  auto release = login_item_new(false, kExe);
  EXPECT_EQ(release.name, "Quillory");
  EXPECT_EQ(release.file_name, "com.tallowmere.quillory.desktop");
  EXPECT_EQ(release.quoted_path, "\"/opt/Quill ory/quillory\"");
  auto debug = login_item_new(true, kExe);
  EXPECT_EQ(debug.name, "Quillory (debug)");
  EXPECT_EQ(debug.file_name, "com.tallowmere.quillory-debug.desktop");
  auto unknown = login_item_new(false, std::unexpected(std::string("No such file or directory")));
  EXPECT_EQ(unknown.quoted_path.error(), "the executable's path is unknown: No such file or directory");
  auto control = login_item_new(false, std::filesystem::path("/opt/a\nb"));
  EXPECT_EQ(control.quoted_path.error(), "the executable's path is unknown: the path holds a control character");
}

TEST(LoginItem, TheSettingAddsAndRemovesTheAutostartEntry) {
  LoginFixture f;
  auto on = f.launch_at_login(true);
  ASSERT_TRUE(on);
  EXPECT_FALSE(on->login_item_not_updated);
  EXPECT_TRUE(on->settings.launch_at_login);
  // The line breaks on both sides make this match a whole line, so additional text before or after
  // the command would fail the test.
  EXPECT_NE(f.text().find("\nExec=\"/opt/Quill ory/quillory\" --minimized\n"), std::string::npos);
  // Nothing but the entry is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.folder), {}), 1);

  // The same value again touches nothing, even a file the user edited.
  f.write("[Desktop Entry]\nHidden=true\n");
  ASSERT_TRUE(f.launch_at_login(true));
  EXPECT_EQ(f.text(), "[Desktop Entry]\nHidden=true\n");

  // The file still holds the user's Hidden=true text here; switching off removes it whatever it
  // says.
  ASSERT_TRUE(f.launch_at_login(false));
  EXPECT_FALSE(std::filesystem::exists(f.file()));
  // Off and on again writes the entry anew.
  ASSERT_TRUE(f.launch_at_login(true));
  EXPECT_TRUE(autostart_entry_enabled(f.text()));
  // Deleting the file by hand leaves the setting on, so the next patch is a real change from on to
  // off that finds nothing to delete.
  std::filesystem::remove(f.file());
  ASSERT_TRUE(f.launch_at_login(false));  // already gone: no error
}

// Two different causes must end alike: the answer succeeds with the setting saved as on,
// login_item_not_updated is set, and the reason is logged once. With allowed false, the debug item
// has a good path but its flag forbids registering; with allowed true, the flag permits it but the
// path holds the error "gone".
TEST(LoginItem, AFailureIsReportedAndTheSettingStaysSaved) {
  for (bool allowed : {false, true}) {
    LoginFixture f;
    LoginItemState unknown{login_item_new(false, std::unexpected(std::string("gone"))), true, f.folder};
    LoginItemState debug{login_item_new(true, kExe), false, f.folder};
    LogCapture log;
    // LoginFixture::apply is tied to the fixture's own item, so the call is spelled out here with
    // the item of this round.
    auto saved = f.blocking([&] {
      GeneralSettingsPatch p;
      p.launch_at_login = true;
      return general_settings_apply(f.handle, *f.app, allowed ? unknown : debug, f.hotkeys, p);
    });
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->login_item_not_updated);
    EXPECT_TRUE(saved->settings.launch_at_login);
    const std::string why = allowed ? "the executable's path is unknown: gone"
                                    : "a debug build registers a login item only while QUILLORY_DATA_DIR is set";
    EXPECT_EQ(log.count("the login item could not be made to follow launch at login: " + why), 1u);
  }
}

// The patch holds one good field and one bad one. The hotkey has to be refused before anything is
// saved or written; otherwise the caller would get an error while launch at login had already
// changed.
TEST(LoginItem, AnInvalidHotkeyStopsTheWholePatch) {
  LoginFixture f;
  GeneralSettingsPatch p;
  p.launch_at_login = true;
  p.pop_hotkey = Patch<std::string>::set("Win+P");
  auto r = f.apply(p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "hotkey_invalid");
  EXPECT_EQ(r.error().message, "Quillory can't use that key combination.");
  EXPECT_FALSE(std::filesystem::exists(f.file()));
  // The failed answer carries no settings, so the stored value is read back from the store itself.
  EXPECT_FALSE(f.blocking([&] { return app_read(*f.app, [](const Store& s) { return general_settings_get(s); }); })
                   ->launch_at_login);
}

// Each row sets up a setting and a file, runs the launch check and looks whether a file is there
// afterwards. Only the first row loses its entry, even though that entry names another program
// path. Hidden=true counts as off already and is left alone, and the last row shows that a missing
// entry is not written again while the setting is on.
TEST(LoginItem, TheLaunchCheckOnlyRemovesAnEntryThatIsOnWhileTheSettingIsOff) {
  const struct {
    const char* what;
    bool setting;
    std::optional<std::string> file;
    bool kept;
  } cases[] = {
      {"on, setting off", false, "[Desktop Entry]\nExec=\"/old/place/quillory\" --minimized\n", false},
      {"switched off by the desktop", false, "[Desktop Entry]\nHidden=true\n", true},
      {"setting on", true, "[Desktop Entry]\nExec=x\n", true},
      {"setting on, no entry", true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    LoginFixture f;
    if (c.setting) {
      ASSERT_TRUE(f.launch_at_login(true));
    }
    // Switching the setting on has just written an entry, so it is cleared before the row's own
    // file goes in. Where there is none, remove returns false and does not throw.
    std::filesystem::remove(f.file());
    if (c.file) f.write(*c.file);
    f.check_at_launch();
    EXPECT_EQ(std::filesystem::exists(f.file()), c.kept) << c.what;
  }
}

// A pipe (or any other file that is not a regular one) at the entry's place is
// not an entry: reading it must not wait for a writer, which would hold the
// login item's lock and with it every later change of the setting.
TEST(LoginItem, AnEntryThatIsNoFileIsReportedWithoutWaiting) {
  LoginFixture f;
  std::filesystem::create_directories(f.folder);
  ASSERT_EQ(::mkfifo(f.file().c_str(), 0600), 0);
  // The check runs on a thread of its own so that this one can give up after 20 seconds instead of
  // hanging with it.
  auto on = std::async(std::launch::async, [&] { return login_item_is_on(f.item); });
  const bool answered = on.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!answered) {
    // Lets a reader stuck in open go, so the test ends.
    const int w = ::open(f.file().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening the write end completes a reader's pending open, and closing it gives that reader
    // end of file. Because of O_NONBLOCK the open fails at once when no reader is there, so w may
    // be -1.
    if (w >= 0) ::close(w);
  }
  // get waits without a limit, so it has to come after the step that frees a stuck reader.
  const auto result = on.get();
  EXPECT_TRUE(answered) << "the check waited for a writer";
  EXPECT_FALSE(result) << "a pipe is no autostart entry";
}

TEST(LoginItem, TheLaunchCheckWithoutAStoreStaysQuiet) {
  LoginFixture f;
  // The outer optional is set and the inner one is empty, which passes "no path" explicitly
  // instead of leaving the argument out.
  AppFixture closed(std::make_optional(std::optional<std::filesystem::path>()));
  f.write("[Desktop Entry]\nExec=x\n");
  LogCapture log;
  closed.blocking([&] {
    // The item belongs to f but the app is the closed one. The entry is switched on, so a setting
    // read as off would get it removed; with no setting to read, it must stay.
    login_item_check_at_launch(f.item, *closed.app);
    return 0;
  });
  EXPECT_TRUE(std::filesystem::exists(f.file()));
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("login item"), std::string::npos) << line;
}

}  // namespace
}  // namespace quillory::desktop
