// Making and reading snapshot names.
#include "core/store/snapshots/snapshot_names.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

namespace quillory {

namespace {

// Turns a kind and a time into a folder name and reads them back. The writer joins a prefix and a
// stamp; the parser undoes this by finding the prefix in this table and checking the fixed-width
// stamp behind it. No prefix here begins another, so the first match decides and the order of the
// rows does not matter.
constexpr std::array<std::pair<std::string_view, SnapshotKind>, 4> kPrefixes{{
    {kDailyPrefix, SnapshotKind::daily},
    {kPreMigrationPrefix, SnapshotKind::pre_migration},
    {kPreRestorePrefix, SnapshotKind::pre_restore},
    {kPreImportPrefix, SnapshotKind::pre_import},
}};

// Takes plain digits only, so signs and spaces are refused: "09" gives 9, "+9" gives none. The
// parser passes two or four characters, too few to overflow an int.
std::optional<int> digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string backup_snapshot_stamp(Timestamp t) {
  using namespace std::chrono;
  // Rounds down, so times before 1970 also fall on the right day and leave a positive time of day.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<seconds>(t - day)};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

SnapshotKind backup_kind_of_prefix(std::string_view prefix) {
  if (prefix == kPreImportPrefix) return SnapshotKind::pre_import;
  if (prefix == kPreRestorePrefix) return SnapshotKind::pre_restore;
  if (prefix == kPreMigrationPrefix) return SnapshotKind::pre_migration;
  return SnapshotKind::daily;
}

std::optional<ParsedSnapshotName> backup_snapshot_name_parse(std::string_view name) {
  using namespace std::chrono;
  for (const auto& [prefix, kind] : kPrefixes) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    // The 15 characters are 8 for the date, the hyphen and 6 for the time; checking the length
    // first keeps every index below in range.
    if (rest.size() != 15 || rest[8] != '-') return std::nullopt;
    const auto y = digits(rest.substr(0, 4));
    const auto mo = digits(rest.substr(4, 2));
    const auto d = digits(rest.substr(6, 2));
    const auto h = digits(rest.substr(9, 2));
    const auto mi = digits(rest.substr(11, 2));
    const auto s = digits(rest.substr(13, 2));
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // The digits alone would let through 20260230, a day that does not exist, or an hour of 24.
    if (!ymd.ok() || *h >= 24 || *mi >= 60 || *s >= 60) return std::nullopt;
    const Timestamp t = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} + milliseconds{0};
    return ParsedSnapshotName{kind, t};
  }
  return std::nullopt;
}

// The rest must parse as well: "incomplete-notes" is not an unfinished snapshot and so is not
// hidden from listings.
bool backup_is_incomplete_name(std::string_view name) {
  return name.starts_with(kIncompletePrefix) &&
         backup_snapshot_name_parse(name.substr(kIncompletePrefix.size())).has_value();
}

}  // namespace quillory
