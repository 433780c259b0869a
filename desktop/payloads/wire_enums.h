// Wire names of the enumerations that cross the page wire.
//
// Every closed set of named values travels between the page and the back end
// as a JSON string holding the value's wire name, never as a number. This
// header declares the desktop application's own enumerations with their names
// in declaration order (the order the reading messages list them in), and
// pulls in the core's enumerations that the payloads carry (the store's and
// the settings' enums; RepeatUnit and DayOfWeek are in
// core/hints/repeat_rule.h, the parcel carrier in core/hints/hints.h,
// the organization hint's kind in core/organization/organization_types.h). Each enumeration takes part
// in the JSON module's enum protocol (core/json/json_enum.h) through its
// `json_enum_names` function, so `enum_name(value)` writes a name and
// `enum_from_name<E>(text)` matches one exactly (case-sensitive, nothing
// trimmed, no aliases, no ordinals); the argument readers and the answer
// writers both go through these tables, so a name is spelled in one place.
//
// Enumerators are declared in wire order with no gaps: a value's number is its
// index in its names table. Everything here is constant and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/json/held_choice.h"
#include "core/json/json_enum.h"
#include "core/json/store_enums.h"
#include "core/settings/settings_enums.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

// --- The desktop application's own enumerations -----------------------------

// The data area named by a "data-changed" event.
enum class Area : std::uint8_t {
  stacks, notes, tags, backups, settings, vault, appearance, accounts, sync,
};

// Why the Vault locked; the `reason` of a "vault-locked" event.
enum class LockReason : std::uint8_t {
  manual, timer, tray, os_lock, store_replaced, error, exit,
};

// A cloud drive the user can sign in to (not the same set as StackSync).
enum class Drive : std::uint8_t { drive, onedrive };

// Which ground a theme shelf thumbnail is drawn on (not the same set as ThemeMode).
enum class ShelfMode : std::uint8_t { light, dark };

// The kind of list at the editor's caret.
enum class ListKind : std::uint8_t { bullet, number };

// Which date of a note a date range of a Claude search applies to.
enum class DateField : std::uint8_t { created, changed };

// Why a global shortcut could not be registered.
enum class HotkeyReason : std::uint8_t { invalid, taken, duplicate };

// Where a theme shelf entry stands on this PC.
enum class ShelfEntryState : std::uint8_t { built_in, added, installed, available };

// --- Names, in declaration order ----------------------------------------------

inline std::span<const std::string_view> json_enum_names(Area) {
  static constexpr std::string_view names[] = {"stacks", "notes", "tags", "backups", "settings", "vault", "appearance", "accounts", "sync"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(LockReason) {
  static constexpr std::string_view names[] = {"manual", "timer", "tray", "osLock", "storeReplaced", "error", "exit"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(Drive) {
  static constexpr std::string_view names[] = {"drive", "onedrive"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(HeldChoice) {
  static constexpr std::string_view names[] = {"discard", "keepPlain", "sealHere"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(ThemeCollisionPolicy) {
  static constexpr std::string_view names[] = {"reject", "replace", "keepBoth"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(ShelfMode) {
  static constexpr std::string_view names[] = {"light", "dark"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(ListKind) {
  static constexpr std::string_view names[] = {"bullet", "number"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(DateField) {
  static constexpr std::string_view names[] = {"created", "changed"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(HotkeyReason) {
  static constexpr std::string_view names[] = {"invalid", "taken", "duplicate"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(ShelfEntryState) {
  static constexpr std::string_view names[] = {"builtIn", "added", "installed", "available"};
  return names;
}

// Shorthands for the enum protocol's helpers, under the wire's own words.
template <JsonEnum E>
[[nodiscard]] std::string_view wire_name(E value) {
  return enum_name(value);
}
template <JsonEnum E>
[[nodiscard]] std::optional<E> wire_parse(std::string_view text) {
  return enum_from_name<E>(text);
}

}  // namespace quillory
