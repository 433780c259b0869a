/*
 * Drives the two global shortcuts, pop and paste, against a headless shortcut system that records
 * what is grabbed. HotkeyFixture sets a HotkeyState over that system beside the store and shell of
 * the application fixture. A test changes settings either with store() followed by refresh(),
 * which brings grabs in line with the stored texts, or with apply(), which checks, grabs and saves
 * a patch in one call. Outcomes are read from the grab list, the status of each hotkey, the events
 * sent to the main page and the stored settings. Steps within a test build on each other, since a
 * grab outlives the step that made it.
 */
#include "desktop/hotkeys/hotkeys.h"

#include <gtest/gtest.h>

#include <future>

#include "desktop/app/app_test_support.h"
#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_shortcuts.h"
#include "desktop/tray/tray.h"

namespace quillory::desktop {
namespace {

using platform::kModAlt;
using platform::kModCtrl;
using platform::kModShift;
using platform::KeyChord;

// With nothing stored this is the chord grabbed for pop, so the tests treat it as the starting
// state.
const KeyChord kCtrlShiftP{kModCtrl | kModShift, "P"};
const KeyChord kAltN{kModAlt, "N"};
const KeyChord kAltM{kModAlt, "M"};

struct HotkeyFixture : AppFixture {
  using AppFixture::AppFixture;
  // Must stay declared before `state`, whose initializer takes it: members are initialized in
  // declaration order.
  std::shared_ptr<platform::HeadlessShortcuts> system = std::make_shared<platform::HeadlessShortcuts>();
  HotkeyState state{system};

  // Writes past the hotkey code, so the grabs stay as they were until refresh(). A failed ASSERT
  // leaves only this helper; the test itself goes on.
  void store(const GeneralSettingsPatch& patch) {
    auto done = blocking([&] { return app_read(*app, [&](const Store& s) { return general_settings_set(s, patch); }); });
    ASSERT_TRUE(done) << done.error().code;
  }
  // Takes the value out of the answer unchecked, so it is for tests with an open store.
  GeneralSettings stored() {
    return *blocking([&] { return app_read(*app, [](const Store& s) { return general_settings_get(s); }); });
  }
  void refresh() {
    blocking([&] {
      hotkeys_refresh(state, *app);
      return 0;
    });
  }
  Answer<GeneralSettingsWrite> apply(const GeneralSettingsPatch& patch) {
    return blocking([&] { return hotkeys_apply_patch(state, *app, patch); });
  }
  // Keeps the order of the system's list and drops the action, so comparisons check order but not
  // which hotkey owns a chord.
  std::vector<KeyChord> grabbed() {
    std::vector<KeyChord> out;
    for (const auto& g : system->grabs()) out.push_back(g.chord);
    return out;
  }
  std::size_t status_events() {
    std::size_t n = 0;
    // An event with another payload is not counted, which also pins that the event carries no
    // data.
    for (const auto& e : shell->events("main")) n += e.name == "hotkey-status" && e.payload == "null" ? 1 : 0;
    return n;
  }
};

// Each hotkey has three cases: nullopt leaves the setting alone, set() gives it a text and clear()
// removes it.
GeneralSettingsPatch hotkeys(std::optional<Patch<std::string>> pop, std::optional<Patch<std::string>> paste) {
  GeneralSettingsPatch p;
  p.pop_hotkey = std::move(pop);
  p.paste_hotkey = std::move(paste);
  return p;
}
Patch<std::string> set(std::string text) { return Patch<std::string>::set(std::move(text)); }

TEST(HotkeyRegister, GrabsTheStoredChordsAndTellsThePageOnlyOfChanges) {
  HotkeyFixture f;
  f.refresh();
  EXPECT_EQ(f.grabbed(), std::vector<KeyChord>{kCtrlShiftP});
  ASSERT_EQ(f.system->grabs()[0].action, 0);
  EXPECT_EQ(hotkey_status_read(f.state), HotkeyStatus{});
  // The chord was newly grabbed, yet the status was empty before and after: events follow the
  // status, not the grabs.
  EXPECT_EQ(f.status_events(), 0u);

  // The same chord for both: only pop is grabbed, paste reports duplicate.
  f.store(hotkeys(set("Alt+N"), set(" alt+n")));
  f.refresh();
  EXPECT_EQ(f.grabbed(), std::vector<KeyChord>{kAltN});
  // The comparison ignores case and outer blanks, while the reported text is trimmed but keeps its
  // case: " alt+n" clashes with "Alt+N" and is shown as "alt+n".
  EXPECT_EQ(hotkey_status_read(f.state).paste, (HotkeyProblem{"alt+n", HotkeyReason::duplicate}));
  EXPECT_EQ(f.status_events(), 1u);
  f.refresh();
  EXPECT_EQ(f.status_events(), 1u);  // nothing changed

  // A paste chord grabbed earlier stays grabbed when its text turns invalid.
  f.store(hotkeys(std::nullopt, set("Alt+M")));
  f.refresh();
  f.store(hotkeys(std::nullopt, set("Win+M")));
  f.refresh();
  EXPECT_EQ(f.grabbed(), (std::vector<KeyChord>{kAltN, kAltM}));
  // Status and grab differ on purpose here: the status names the refused text, the grab is still
  // that of the last usable one.
  EXPECT_EQ(hotkey_status_read(f.state).paste, (HotkeyProblem{"Win+M", HotkeyReason::invalid}));

  // A cleared setting lets go.
  f.store(hotkeys(std::nullopt, Patch<std::string>::clear()));
  f.refresh();
  EXPECT_EQ(f.grabbed(), std::vector<KeyChord>{kAltN});
  EXPECT_EQ(hotkey_status_read(f.state), HotkeyStatus{});
}

TEST(HotkeyRegister, AChordHeldElsewhereIsTakenAndTheOldGrabStays) {
  HotkeyFixture f;
  f.refresh();
  f.system->hold_elsewhere(kAltN);
  f.store(hotkeys(set("Alt+N"), std::nullopt));
  // Set up after the first registration, so just the lines of the second one are counted.
  LogCapture log;
  f.refresh();
  EXPECT_EQ(f.grabbed(), std::vector<KeyChord>{kCtrlShiftP});
  EXPECT_EQ(hotkey_status_read(f.state).pop, (HotkeyProblem{"Alt+N", HotkeyReason::taken}));
  EXPECT_EQ(log.count("the desktop refused the Pop hotkey: the key combination is held by another client"), 1u);
}

TEST(HotkeyRegister, WithoutAnOpenStoreNothingHappensAndNothingIsLogged) {
  // The outer optional is filled and the inner one empty: the fixture is told outright to have no
  // store path, where nullopt would mean the default.
  HotkeyFixture f(std::make_optional(std::optional<std::filesystem::path>()));
  LogCapture log;
  f.refresh();
  EXPECT_TRUE(f.grabbed().empty());
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("hotkey"), std::string::npos) << line;
}

TEST(HotkeyPatch, RefusalsChangeNeitherSettingsNorGrabs) {
  // Thirteen times "Ctrl+" makes 65 characters and ends the loop; with "P" the text has 66, yet it
  // still reads as a plain Ctrl+P.
  const std::string long_chord = [] {
    std::string s;
    while (s.size() < 65) s += "Ctrl+";
    return s + "P";
  }();
  const struct {
    const char* what;
    GeneralSettingsPatch patch;
    std::string code;
  } cases[] = {
      {"bare key", hotkeys(set("P"), std::nullopt), "hotkey_invalid"},
      {"Win", hotkeys(std::nullopt, set("Win+P")), "hotkey_invalid"},
      {"shift only", hotkeys(set("Shift+P"), std::nullopt), "hotkey_invalid"},
      {"empty token", hotkeys(set("Ctrl++P"), std::nullopt), "hotkey_invalid"},
      {"paste on pop", hotkeys(std::nullopt, set("shift+ctrl+P")), "hotkey_duplicate"},
      // The old pop chord is still grabbed when the same patch clears it.
      {"paste on cleared pop", hotkeys(Patch<std::string>::clear(), set("Ctrl+Shift+P")), "hotkey_duplicate"},
      {"both new and equal", hotkeys(set("Alt+N"), set("Alt+N")), "hotkey_duplicate"},
      {"held elsewhere", hotkeys(std::nullopt, set("Alt+M")), "hotkey_conflict"},
      // Alt+N is grabbed first and let go again when Alt+M is refused.
      {"rolled back", hotkeys(set("Alt+N"), set("Alt+M")), "hotkey_conflict"},
      // A usable chord the store refuses (over 64 characters): grabbed, then let go.
      {"save refused", hotkeys(set(long_chord), std::nullopt), "invalid_input"},
  };
  // One fixture for all: each refusal must leave it exactly as it found it.
  HotkeyFixture f;
  // Grabs Ctrl+Shift+P for pop, without which the cases that put paste on that chord would not be
  // duplicates.
  f.refresh();
  f.system->hold_elsewhere(kAltM);
  const auto before = f.stored();
  for (const auto& c : cases) {
    auto r = f.apply(c.patch);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().code, c.code) << c.what;
    EXPECT_EQ(f.stored(), before) << c.what;
    EXPECT_EQ(f.grabbed(), std::vector<KeyChord>{kCtrlShiftP}) << c.what;
    // A refused patch is reported by its answer alone; the status stays empty, unlike after a
    // failed refresh().
    EXPECT_EQ(hotkey_status_read(f.state), HotkeyStatus{}) << c.what;
  }
}

TEST(HotkeyPatch, SavesMovesAndClearsTheGrabs) {
  HotkeyFixture f;
  f.refresh();
  // The grab list would look the same after a release and a new grab, so the number of calls is
  // compared instead.
  const int grabs = f.system->grab_calls();
  // The same chord in other words: saved, nothing grabbed again.
  auto same = f.apply(hotkeys(set(" ctrl+shift+p "), std::nullopt));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->settings.pop_hotkey, "ctrl+shift+p");
  EXPECT_EQ(f.system->grab_calls(), grabs);

  // The patch is refused as a whole, so handing a chord from pop to paste takes two patches: first
  // pop moves off it, then paste takes it.
  auto moved = f.apply(hotkeys(set("Alt+N"), set("Ctrl+Shift+P")));
  ASSERT_FALSE(moved);  // the old pop grab still holds that chord
  ASSERT_TRUE(f.apply(hotkeys(set("Alt+N"), std::nullopt)));
  ASSERT_TRUE(f.apply(hotkeys(std::nullopt, set("Ctrl+Shift+P"))));
  EXPECT_EQ(f.grabbed(), (std::vector<KeyChord>{kAltN, kCtrlShiftP}));
  // Action 1 is paste and 0 is pop: the chord now triggers the other hotkey.
  EXPECT_EQ(f.system->grabs()[1].action, 1);

  auto cleared = f.apply(hotkeys(Patch<std::string>::clear(), Patch<std::string>::clear()));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->settings.pop_hotkey, std::nullopt);
  EXPECT_TRUE(f.grabbed().empty());
  EXPECT_EQ(f.stored().paste_hotkey, std::nullopt);
}

TEST(HotkeyPatch, APatchWithoutHotkeysNeverWaitsForTheirLock) {
  HotkeyFixture f;
  // Held on the test's thread while apply() runs on the pool: a patch that wanted this lock would
  // hang the test rather than fail it.
  HotkeyLock held(f.state);  // a registration under way
  GeneralSettingsPatch p;
  p.launch_at_login = true;
  auto saved = f.apply(p);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->settings.launch_at_login);
  EXPECT_FALSE(saved->launch_at_login_before);
}

TEST(HotkeyBanner, ADismissalHoldsUntilTheStatusChanges) {
  HotkeyFixture f;
  EXPECT_FALSE(hotkey_banner_is_dismissed(f.state));
  f.store(hotkeys(set("Win+P"), std::nullopt));
  f.refresh();
  hotkey_banner_dismiss(f.state);
  EXPECT_TRUE(hotkey_banner_is_dismissed(f.state));
  f.refresh();
  EXPECT_TRUE(hotkey_banner_is_dismissed(f.state));
  // Invalid for the same reason as "Win+P", but the text in the status differs, and that is enough
  // to bring the banner back.
  f.store(hotkeys(set("Win+Q"), std::nullopt));
  f.refresh();
  EXPECT_FALSE(hotkey_banner_is_dismissed(f.state));
}

TEST(HotkeyStart, OnlyTriesTheLockAndPressesStartTheirWork) {
  HotkeyFixture f;
  auto handle = std::make_shared<AppHandle>(f.runtime);
  handle->manage(f.app);
  // Registers a HotkeyState of its own over the same system, so from here the handle's state
  // counts and not `f.state`.
  hotkeys_manage(handle, f.system);
  auto state = handle->state<HotkeyState>();
  {
    HotkeyLock held(*state);
    hotkeys_start(handle);  // busy: skipped
  }
  f.blocking([] { return 0; });
  EXPECT_TRUE(f.system->grabs().empty());

  f.store(hotkeys(std::nullopt, set("Alt+M")));
  hotkeys_start(handle);
  // Blocks until the registration under way lets go of the lock, so the grabs are not read half
  // done.
  HotkeyLock wait_for_start(*state);
  EXPECT_EQ(f.grabbed(), (std::vector<KeyChord>{kCtrlShiftP, kAltM}));

  std::promise<void> pasted;
  // Registered only after the start, so a press has to look the work up when it happens.
  handle->manage(std::make_shared<PasteToPopWork>(PasteToPopWork{[&](AppHandle&, AppState&) -> std::optional<std::string> {
    pasted.set_value();
    return std::nullopt;
  }}));
  EXPECT_TRUE(f.system->press(kAltM));
  EXPECT_EQ(pasted.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace quillory::desktop
