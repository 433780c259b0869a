/*
 * Stores window places as one JSON object keyed by window label. Loading and saving share one
 * reader that turns an unusable file into none: a load then reports no saved place, and a save
 * starts again from an empty object. A save reads the whole file, changes its entry and swaps the
 * file for a new one, so two saves running at once could lose an entry.
 */
#include "core/json/value/json_value.h"
#include "desktop/windows/window_state_file.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace quillory::desktop {

namespace {

// A file of exactly 65536 bytes is still read; one byte more is refused before its contents are
// loaded.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

std::optional<nlohmann::json> read_object(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size == 0 || size > kMaxFileBytes || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // The false argument turns off exceptions, so bad JSON comes back as a discarded value.
  nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

template <class T>
std::optional<T> integer(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  // The parser holds non-negative integers as unsigned. Read as int64_t, 18446744073709551615
  // would become -1 and pass the signed range check, so it is compared unsigned.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(v);
  }
  const auto v = it->get<std::int64_t>();
  // For an unsigned T the minimum is 0, which refuses a width of -3. T must not be uint64_t, whose
  // maximum would turn into -1 in this cast.
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(v);
}

std::optional<bool> boolean(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::optional<std::filesystem::path> window_state_path(std::string_view application_id) {
  std::filesystem::path base;
  // An empty or relative value is passed over and HOME is tried under the same rule.
  if (const char* d = std::getenv("XDG_DATA_HOME"); d != nullptr && d[0] == '/') {
    base = d;
  } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    base = std::filesystem::path(h) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / std::string(application_id) / ".window-state.json";
}

std::optional<platform::WindowPlace> window_state_read(const std::filesystem::path& file, std::string_view label) {
  const auto all = read_object(file);
  if (!all) return std::nullopt;
  auto it = all->find(std::string(label));
  if (it == all->end() || !it->is_object()) return std::nullopt;
  const auto x = integer<std::int32_t>(*it, "x");
  const auto y = integer<std::int32_t>(*it, "y");
  const auto w = integer<std::uint32_t>(*it, "width");
  const auto h = integer<std::uint32_t>(*it, "height");
  const auto max = boolean(*it, "maximized");
  const auto full = boolean(*it, "fullscreen");
  // One bad field drops the whole entry. Negative x and y are valid, but a zero width or height is
  // not.
  if (!x || !y || !w || !h || !max || !full || *w == 0 || *h == 0) return std::nullopt;
  return platform::WindowPlace{*x, *y, *w, *h, *max, *full};
}

std::expected<void, std::string> window_state_write(const std::filesystem::path& file, std::string_view label,
                                                    const platform::WindowPlace& place) {
  // Skipping the label counts as success, and the file is not touched.
  if (label == "pop") return {};
  nlohmann::json all = read_object(file).value_or(nlohmann::json::object());
  // Also clears out an entry for this label that the file already holds.
  all.erase("pop");
  all[std::string(label)] = {{"x", place.x},           {"y", place.y},
                             {"width", place.width},   {"height", place.height},
                             {"maximized", place.maximized}, {"fullscreen", place.fullscreen}};
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected("the folder could not be made: " + ec.message());
  // Staying in the same folder keeps the rename within one file system, and the process id keeps
  // two processes from writing the same temporary file.
  const auto temp = file.parent_path() / (file.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << all.dump();
    // Pushes buffered bytes out so that a failure such as a full disk shows in the check below.
    // The block then closes the stream before the rename.
    out.flush();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return std::unexpected("the file could not be written");
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return std::unexpected("the file could not be replaced: " + ec.message());
  }
  return {};
}

}  // namespace quillory::desktop
