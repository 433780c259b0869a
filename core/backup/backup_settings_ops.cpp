// Reading and changing the backup settings; the mirror sub-folder's name.
#include "core/backup/backup_settings_ops.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "core/crypto/sha256.h"
#include "core/io/path_key.h"

namespace quillory {

namespace {

// A count outside the range moves to the nearer bound and is not refused, so the caller gets no
// error for it.
std::uint32_t clamp_kept(std::uint32_t n) { return std::clamp(n, kMinKeptSnapshots, kMaxKeptSnapshots); }

// Load, edit and store happen inside one `store_write` call, so `apply` edits the record as it is
// stored now, not a copy read earlier. It should touch just the fields it means to change. When
// the load fails, `apply` does not run and nothing is stored.
template <class Change>
Result<BackupSettings> change(const Store& store, Change&& apply) {
  return store_write(store, [&](Connection& c) -> Result<BackupSettings> {
    QUILLORY_TRY_ASSIGN(auto settings, backup_settings_load(c));
    apply(settings);
    QUILLORY_TRY(backup_settings_store(c, settings));
    return settings;
  });
}

// The code point at `i` and its length; a broken sequence counts as one byte.
std::pair<std::uint32_t, std::size_t> decode(std::string_view s, std::size_t i) {
  // Plain `char` may be signed; without the cast, bytes from 0x80 up could turn negative and pass
  // for ASCII below.
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text also counts as one byte, which keeps the loop below
  // from reading past the end.
  if (n == 1 || i + n > s.size()) return {c, 1};
  std::uint32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  // Each following byte adds six bits. For E3 80 80 the lead byte gives 3, then 0xC0, then 0x3000,
  // a space that `unicode_space` knows.
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {cp, n};
}

bool unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The result is a view into `s`, so it is valid only as long as the caller's text.
std::string_view trim_unicode(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    auto [cp, n] = decode(s, start);
    if (!unicode_space(cp)) break;
    start += n;
  }
  std::size_t end = start;
  // The end is found by walking forward, because `decode` needs to start at a lead byte. `end`
  // moves only past a non-space, so inner spaces stay: for " a b ", `start` is 1 and `end` goes to
  // 2, then 4, giving "a b".
  for (std::size_t i = start; i < s.size();) {
    auto [cp, n] = decode(s, i);
    i += n;
    if (!unicode_space(cp)) end = i;
  }
  return s.substr(start, end - start);
}

}  // namespace

Result<BackupSettings> backup_settings_read(const Store& store) {
  return store_read(store, [](Connection& c) { return backup_settings_load(c); });
}

Result<BackupSettings> backup_settings_set(const Store& store, const BackupSettings& page) {
  const auto daily = clamp_kept(page.keep_daily);
  const auto weekly = clamp_kept(page.keep_weekly);
  return change(store, [&](BackupSettings& s) {
    s.schedule = page.schedule;
    s.keep_daily = daily;
    s.keep_weekly = weekly;
  });
}

Result<BackupSettings> backup_settings_update(const Store& store, std::optional<std::string_view> folder) {
  std::optional<std::string> kept;
  if (folder) {
    const auto trimmed = trim_unicode(*folder);
    if (!trimmed.empty()) kept = std::string(trimmed);
  }
  return change(store, [&](BackupSettings& s) { s.mirror_folder = kept; });
}

Result<BackupSettings> backup_settings_set_checked_mirror(const Store& store, const std::string& checked_folder) {
  return change(store, [&](BackupSettings& s) { s.mirror_folder = checked_folder; });
}

Status backup_settings_set_last_day(const Store& store, const std::string& day) {
  QUILLORY_TRY(change(store, [&](BackupSettings& s) { s.last_snapshot_day = day; }));
  return {};
}

// Unlike `change`, this loads nothing first, so the caller's record replaces the mirror folder and
// last snapshot day too.
Status backup_settings_put(const Store& store, const BackupSettings& settings) {
  return store_write(store, [&](Connection& c) { return backup_settings_store(c, settings); });
}

std::string backup_computer_part(std::optional<std::string_view> host_name) {
  std::string part;
  for (char c : host_name.value_or("")) {
    // Other characters are dropped, not replaced: "my_pc.local" becomes "mypclocal". A non-ASCII
    // letter in UTF-8 loses all its bytes, since none of them falls in these ranges.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') part += c;
  }
  return part.empty() ? "PC" : part;
}

std::optional<std::string> backup_host_name() {
  // The buffer starts zeroed and `gethostname` is told of one byte less, so a terminator remains
  // even if the name fills the space it was given.
  std::array<char, HOST_NAME_MAX + 1> buf{};
  if (::gethostname(buf.data(), buf.size() - 1) != 0) return std::nullopt;
  return std::string(buf.data());
}

std::filesystem::path backup_mirror_folder_name(const std::filesystem::path& data_dir,
                                                const std::filesystem::path& mirror_folder) {
  const auto digest = sha256_digest(file_path_key(data_dir));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Four digest bytes give eight digits, high half first, so 0x3f becomes "3f".
  for (int i = 0; i < 4; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return mirror_folder / ("Quillory " + backup_computer_part(backup_host_name()) + " " + hex);
}

}  // namespace quillory
