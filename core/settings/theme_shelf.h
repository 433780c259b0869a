// The theme shelf beside the settings: the switch that lets the program reach
// the online shelf at all (settings key "themeShelf", {"enabled": bool},
// default on), and the reading of the shelf's list file "themes/index.json"
// into a checked list of entries.
//
// theme_shelf_list_read touches neither the store nor the network and may run
// on any thread; a list that breaks any rule is refused whole with one short
// sentence ("theme 3's id is listed twice"), never used in part. The switch's
// read and write take the store's connection lock themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"

namespace quillory {

class Store;

namespace theme_shelf {

inline constexpr std::size_t kMaxListBytes = 262'144;
inline constexpr std::size_t kMaxThemes = 256;
inline constexpr std::size_t kMaxNameChars = 80;
inline constexpr std::size_t kMaxFeelChars = 300;
inline constexpr std::uint64_t kMaxZipBytes = 34'603'008;  // 33 MiB

// One theme on the shelf.
struct Entry {
  std::string id;
  std::string name;
  std::string feel;  // one line about the theme; may be blank
  bool built_in = false;
  std::uint64_t bytes = 0;  // size of the theme's ZIP file
  std::string sha256;       // 64 hex digits; lower case once the list is checked

  bool operator==(const Entry&) const = default;
};

// The list file: its format version and the themes in the shelf's order.
struct Index {
  std::uint32_t format = 0;
  std::vector<Entry> themes;

  bool operator==(const Index&) const = default;
};

}  // namespace theme_shelf

// The list's entries in file order, or the sentence that refuses the list.
[[nodiscard]] std::expected<std::vector<theme_shelf::Entry>, std::string> theme_shelf_list_read(std::string_view bytes);

// The switch a stored "themeShelf" value stands for: its "enabled" member when
// that is a JSON boolean, else on.
[[nodiscard]] bool theme_shelf_enabled_from_json(const nlohmann::json& stored);

[[nodiscard]] Result<bool> store_read_theme_shelf_enabled(const Store& store);

// Sets the switch in one write transaction, keeping the object's other
// members, and answers the new value.
[[nodiscard]] Result<bool> store_write_theme_shelf_enabled(const Store& store, bool enabled);

}  // namespace quillory
