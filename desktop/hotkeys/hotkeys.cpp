/*
 * Keeps the grabbed shortcuts, the stored settings and the status shown to the page in step.
 * hotkeys_register follows settings already stored and records problems in the status, while
 * hotkeys_apply_patch grabs first, saves second and releases replaced chords last. Both work on
 * HotkeyState, whose registered array tells what is held now, and both run under its permit. A key
 * press comes back from the platform as an action number and goes to hotkey_shortcut_handler,
 * which does not take the permit.
 */
#include "desktop/hotkeys/hotkeys.h"

#include <asio/post.hpp>

#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "desktop/hotkeys/chord.h"
#include "desktop/logging/log.h"
#include "desktop/pop/pop_window.h"
#include "desktop/tray/tray.h"

namespace quillory::desktop {

namespace {

using platform::KeyChord;

constexpr std::array<HotkeyAction, 2> kActions{HotkeyAction::pop, HotkeyAction::paste};

// The enum values serve as array positions and as the numbers handed to grab, so pop must stay 0
// and paste 1.
std::size_t index(HotkeyAction a) { return static_cast<std::size_t>(a); }
HotkeyAction other(HotkeyAction a) { return a == HotkeyAction::pop ? HotkeyAction::paste : HotkeyAction::pop; }

std::string action_name(HotkeyAction a) { return a == HotkeyAction::pop ? "Pop" : "paste to pop"; }

const std::optional<std::string>& setting_of(const GeneralSettings& s, HotkeyAction a) {
  return a == HotkeyAction::pop ? s.pop_hotkey : s.paste_hotkey;
}

std::optional<HotkeyProblem>& problem_of(HotkeyStatus& s, HotkeyAction a) {
  return a == HotkeyAction::pop ? s.pop : s.paste;
}

// Stores the new grab of `action`, letting go of a different previous chord.
void set_registered(HotkeyState& state, HotkeyAction action, std::optional<KeyChord> chord) {
  // The record changes before the release is tried. A failed release is therefore only logged, and
  // registered already shows the new state.
  auto previous = std::exchange(state.registered[index(action)], chord);
  // Releasing a chord equal to the new one would drop the very grab that was just recorded.
  if (!previous || previous == chord) return;
  if (auto done = state.shortcuts->release(*previous); !done) {
    log_warn(kLogHotkeys, "the previous " + action_name(action) + " hotkey could not be unregistered: " + done.error());
  }
}

struct NewGrab {
  HotkeyAction action;
  KeyChord chord;
};

// Undoes the grabs of a patch that fails. It leaves state.registered alone, since these chords
// have not been entered there yet.
void unregister_new(HotkeyState& state, const std::vector<NewGrab>& grabs) {
  for (const auto& g : grabs) {
    if (auto done = state.shortcuts->release(g.chord); !done) {
      log_warn(kLogHotkeys, "a new " + action_name(g.action) +
                                " hotkey the save did not keep could not be unregistered: " + done.error());
    }
  }
}

// One action's place in the stored settings.
struct Wanted {
  enum class Kind : std::uint8_t { unset, invalid, chord } kind = Kind::unset;
  HotkeyReason reason = HotkeyReason::invalid;
  std::optional<KeyChord> chord;
};

// Keeps a missing setting apart from an unreadable one: hotkeys_register releases the grab for the
// first but keeps it for the second.
Wanted wanted_from(const std::optional<std::string>& setting) {
  if (!setting) return {};
  auto chord = chord_from_text(*setting);
  if (!chord) return {Wanted::Kind::invalid, HotkeyReason::invalid, std::nullopt};
  return {Wanted::Kind::chord, HotkeyReason::invalid, std::move(chord)};
}

// One action's field of a patch.
struct Change {
  enum class Kind : std::uint8_t { unchanged, cleared, invalid, chord } kind = Kind::unchanged;
  std::optional<KeyChord> chord;
};

// Only a different chord counts as a change. With "Ctrl+Shift+P" stored, "shift+ctrl+p" is
// unchanged here and causes no grab, though the patch is still saved whole.
Change classify(const std::optional<Patch<std::string>>& field, const std::optional<std::string>& current) {
  if (!field) return {};
  if (field->is_clear()) return {Change::Kind::cleared, std::nullopt};
  const std::string text(text_trim_white_space(*field->value));
  // Equal text is accepted before parsing, so a stored text that gives no chord can be sent back
  // without failing the whole patch.
  if (current && text == *current) return {};
  auto chord = chord_from_text(text);
  if (!chord) return {Change::Kind::invalid, std::nullopt};
  if (current && chord_from_text(*current) == chord) return {};
  return {Change::Kind::chord, std::move(chord)};
}

// Any code other than the first two gets the duplicate wording, so a new code needs a branch of
// its own.
CommandError hotkey_error(std::string_view code) {
  if (code == "hotkey_invalid") return command_error_new(code, "Quillory can't use that key combination.");
  if (code == "hotkey_conflict") return command_error_new(code, "Another app is already using that key combination.");
  return command_error_new(code, "Pop and paste to pop can't use the same key combination.");
}

}  // namespace

void hotkeys_manage(const std::shared_ptr<AppHandle>& handle, std::shared_ptr<platform::GlobalShortcuts> shortcuts) {
  // The handle will own the state, which owns the shortcuts and their handler. A strong pointer in
  // the handler would close that circle and keep the handle alive.
  std::weak_ptr<AppHandle> weak = handle;
  shortcuts->set_handler([weak](int action) {
    auto h = weak.lock();
    // The number is checked before the cast, so no value outside HotkeyAction reaches the handler.
    if (h && (action == 0 || action == 1)) hotkey_shortcut_handler(h, static_cast<HotkeyAction>(action));
  });
  handle->manage(std::make_shared<HotkeyState>(std::move(shortcuts)));
}

void hotkeys_start(const std::shared_ptr<AppHandle>& handle) {
  auto state = handle->state<HotkeyState>();
  if (!state || !state->permit.try_acquire()) return;
  // The permit travels with the closure and is given back when its last copy is destroyed, even if
  // no AppState was found. HotkeyLock can only be moved, so the shared_ptr keeps the closure
  // copyable.
  asio::post(handle->runtime().pool(), [handle, state, held = std::make_shared<HotkeyLock>(HotkeyLock::adopt(*state))] {
    if (auto app = handle->state<AppState>()) hotkeys_register(*state, *app);
  });
}

void hotkeys_register(HotkeyState& state, AppState& app) {
  auto settings = app_read(app, [](const Store& s) { return general_settings_get(s); });
  if (!settings) {
    if (settings.error().code != "no_store") {
      log_warn(kLogHotkeys, "the hotkeys were not registered, because the settings could not be read: " +
                                command_error_log_text(settings.error()));
    }
    return;
  }
  std::array<Wanted, 2> wanted{wanted_from(settings->pop_hotkey), wanted_from(settings->paste_hotkey)};
  auto& pop = wanted[index(HotkeyAction::pop)];
  auto& paste = wanted[index(HotkeyAction::paste)];
  // Pop wins a clash. Paste is marked as a duplicate and keeps its present grab, unless that is
  // the chord pop now needs.
  if (pop.chord && paste.chord && *pop.chord == *paste.chord) {
    paste = {Wanted::Kind::invalid, HotkeyReason::duplicate, std::nullopt};
  }
  // A chord moving from one action to the other must be let go first.
  for (auto a : kActions) {
    const auto& chord = wanted[index(a)].chord;
    // This covers a swap too: with pop on A, paste on B and the settings the other way round, both
    // are released before either is grabbed again.
    if (chord && state.registered[index(other(a))] == chord) set_registered(state, other(a), std::nullopt);
  }
  HotkeyStatus next = state.status;
  for (auto a : kActions) {
    const Wanted& w = wanted[index(a)];
    const auto& text = setting_of(*settings, a);
    auto& problem = problem_of(next, a);
    switch (w.kind) {
      case Wanted::Kind::unset:
        set_registered(state, a, std::nullopt);
        problem.reset();
        break;
      case Wanted::Kind::invalid:
        // The text is present here: wanted_from gives invalid only for a stored text, and a
        // duplicate had a chord made from one.
        problem = HotkeyProblem{*text, w.reason};
        break;
      case Wanted::Kind::chord:
        if (state.registered[index(a)] == w.chord) {
          problem.reset();
        } else if (auto done = state.shortcuts->grab(*w.chord, static_cast<int>(a)); done) {
          // The old chord is released only after the new one is grabbed, so a refused grab leaves
          // the old one working.
          set_registered(state, a, w.chord);
          problem.reset();
        } else {
          log_warn(kLogHotkeys, "the desktop refused the " + action_name(a) + " hotkey: " + done.error());
          problem = HotkeyProblem{*text, HotkeyReason::taken};
        }
        break;
    }
  }
  // Without a difference no event is sent, so saving the same chords again does not wake the page.
  if (next == state.status) return;
  state.status = std::move(next);
  app.events->emit("hotkey-status", "null");
}

void hotkeys_refresh(HotkeyState& state, AppState& app) {
  // hotkeys_register does not take the permit itself. Calling this function while already holding
  // it would wait forever, because the semaphore is not re-entrant.
  HotkeyLock held(state);
  hotkeys_register(state, app);
}

Answer<GeneralSettingsWrite> general_settings_save(AppState& app, const GeneralSettingsPatch& patch) {
  // Under the first-paint lock: a new current stack may wear its own theme,
  // which the next window opens in; and two saves run one after the other,
  // so the launchAtLogin read first is the one this save replaces.
  return app_write(
      app, {Area::settings},
      [&](const Store& s) -> Result<GeneralSettingsWrite> {
        QUILLORY_TRY_ASSIGN(auto before, general_settings_get(s));
        QUILLORY_TRY_ASSIGN(auto saved, general_settings_set(s, patch));
        return GeneralSettingsWrite{std::move(saved), before.launch_at_login};
      },
      Wake::synced_areas, true);
}

Answer<GeneralSettingsWrite> hotkeys_apply_patch(HotkeyState& state, AppState& app, const GeneralSettingsPatch& patch) {
  // A patch without hotkey fields goes straight to the save and does not wait for the permit.
  if (!patch.pop_hotkey && !patch.paste_hotkey) return general_settings_save(app, patch);
  HotkeyLock held(state);
  // Read after the permit is taken, so another hotkey patch cannot change these settings between
  // the comparison and the save.
  QUILLORY_TRY_ASSIGN(auto current, app_read(app, [](const Store& s) { return general_settings_get(s); }));
  std::array<Change, 2> change{classify(patch.pop_hotkey, current.pop_hotkey),
                               classify(patch.paste_hotkey, current.paste_hotkey)};
  // Both fields are checked before the first grab, so a refusal here has nothing to undo.
  for (auto a : kActions) {
    if (change[index(a)].kind == Change::Kind::invalid) return std::unexpected(hotkey_error("hotkey_invalid"));
  }
  // The other action's chord after this patch: its new one, none when cleared,
  // else the one its stored text makes.
  const auto effective = [&](HotkeyAction a) -> std::optional<KeyChord> {
    const Change& c = change[index(a)];
    if (c.kind == Change::Kind::chord) return c.chord;
    if (c.kind == Change::Kind::cleared) return std::nullopt;
    const auto& text = setting_of(current, a);
    return text ? chord_from_text(*text) : std::nullopt;
  };
  for (auto a : kActions) {
    const Change& c = change[index(a)];
    if (c.kind != Change::Kind::chord) continue;
    // The other action's old grab still holds the chord until the save.
    if (c.chord == effective(other(a)) || c.chord == state.registered[index(other(a))]) {
      return std::unexpected(hotkey_error("hotkey_duplicate"));
    }
  }
  std::vector<NewGrab> grabbed;
  for (auto a : kActions) {
    const Change& c = change[index(a)];
    // The chord may already be held although the settings differ, for example when an invalid
    // stored text left an older grab in place. It is not added to grabbed, so an undo does not
    // release it.
    if (c.kind != Change::Kind::chord || state.registered[index(a)] == c.chord) continue;
    if (auto done = state.shortcuts->grab(*c.chord, static_cast<int>(a)); !done) {
      log_warn(kLogHotkeys, "the desktop refused the " + action_name(a) + " hotkey: " + done.error());
      // If pop was grabbed and paste is refused, pop's new chord is let go here; the earlier grabs
      // were never touched.
      unregister_new(state, grabbed);
      return std::unexpected(hotkey_error("hotkey_conflict"));
    }
    grabbed.push_back({a, *c.chord});
  }
  auto saved = general_settings_save(app, patch);
  if (!saved) {
    unregister_new(state, grabbed);
    return saved;
  }
  // Until this point the old and new chords are both held. The old ones go only now that the save
  // has succeeded.
  for (auto a : kActions) {
    const Change& c = change[index(a)];
    if (c.kind == Change::Kind::chord) set_registered(state, a, c.chord);
    if (c.kind == Change::Kind::cleared) set_registered(state, a, std::nullopt);
  }
  // Runs under the permit already held. It clears problems the patch has solved and sends the
  // event if the status changed.
  hotkeys_register(state, app);
  return saved;
}

void hotkey_shortcut_handler(const std::shared_ptr<AppHandle>& handle, HotkeyAction action) {
  if (action == HotkeyAction::paste) {
    tray_paste_to_pop(handle);
  } else {
    pop_window_open(handle);
  }
}

// The copy is made before held is destroyed, so the caller gets a consistent status and needs no
// permit to read it.
HotkeyStatus hotkey_status_read(HotkeyState& state) {
  HotkeyLock held(state);
  return state.status;
}

void hotkey_banner_dismiss(HotkeyState& state) {
  HotkeyLock held(state);
  state.dismissed = state.status;
}

// Compares with the copy kept at dismissal, so the banner comes back once the status differs and
// is hidden again if that same status returns. Before any dismissal the answer is false.
bool hotkey_banner_is_dismissed(HotkeyState& state) {
  HotkeyLock held(state);
  return state.dismissed && *state.dismissed == state.status;
}

}  // namespace quillory::desktop
