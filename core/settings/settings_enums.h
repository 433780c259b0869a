// The enums the settings records carry, with their JSON names.
//
// Each is a plain enum whose variants are numbered from 0 in declaration
// order; its JSON form is the variant's name as a JSON string (case-sensitive,
// nothing trimmed), and a reader also takes the one-member object
// {"name": null} (core/json/json_read.h). The names tables below are what
// enum_name / enum_from_name / json_read / JsonWriter look up
// (core/json/json_enum.h). C++ keywords among the names get a trailing
// underscore. The default each record falls back to is the record's own
// (general_settings.h, appearance_settings.h, backup_settings.h).
// Everything here is constant and thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/json/store_enums.h"

namespace quillory {

// The time window of a smart stack's notes.
enum class SmartPeriod : std::uint8_t { anytime, week, month };

// Whether the daily snapshot runs.
enum class BackupSchedule : std::uint8_t { daily, off };

// Where a note shows its kind.
enum class KindLabel : std::uint8_t { off, top_left, bottom_right };

// How many clicks open a note for editing.
enum class EditClick : std::uint8_t { single, double_ };

// How long a notice stays on screen.
enum class NoticeTime : std::uint8_t { manual, seconds15, minute1, minutes5 };

// How a note's dates are written.
enum class NoteDateFormat : std::uint8_t { written, short_, system };

// How long the Trash keeps notes; `immediate` means it keeps nothing.
enum class TrashRetention : std::uint8_t { immediate, days7, days15, days30 };

enum class ThemeMode : std::uint8_t { light, dark, system };

enum class Density : std::uint8_t { comfortable, compact };

inline std::span<const std::string_view> json_enum_names(SmartPeriod) {
  static constexpr std::string_view names[] = {"anytime", "week", "month"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(BackupSchedule) {
  static constexpr std::string_view names[] = {"daily", "off"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(KindLabel) {
  static constexpr std::string_view names[] = {"off", "topLeft", "bottomRight"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(EditClick) {
  static constexpr std::string_view names[] = {"single", "double"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(NoticeTime) {
  static constexpr std::string_view names[] = {"manual", "seconds15", "minute1", "minutes5"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(NoteDateFormat) {
  static constexpr std::string_view names[] = {"written", "short", "system"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(TrashRetention) {
  static constexpr std::string_view names[] = {"immediate", "days7", "days15", "days30"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(ThemeMode) {
  static constexpr std::string_view names[] = {"light", "dark", "system"};
  return names;
}

inline std::span<const std::string_view> json_enum_names(Density) {
  static constexpr std::string_view names[] = {"comfortable", "compact"};
  return names;
}

}  // namespace quillory
