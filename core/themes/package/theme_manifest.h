// The records of a theme package's "theme.json" with their one JSON reader
// and writer. The reader checks JSON shapes only; the package rules
// (theme_manifest_rules.h) decide which values are acceptable.
// Plain values, safe to copy between threads; the descriptors are immutable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

// A theme package's author; `email` and `website` are left out when absent.
struct ThemeAuthor {
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> website;

  bool operator==(const ThemeAuthor&) const = default;
};

// A theme's token sets: token name to token value, kept and written in name order.
struct ThemeTokens {
  std::map<std::string, std::string> light;
  std::map<std::string, std::string> dark;

  bool operator==(const ThemeTokens&) const = default;
};

// All nine keys are required and none takes null.
struct ThemeManifest {
  std::uint32_t schema_version = 0;
  std::string id;
  std::string name;
  std::string version;
  ThemeAuthor author;
  std::string date;
  std::string description;
  std::string license;
  ThemeTokens tokens;

  bool operator==(const ThemeManifest&) const = default;
};

[[nodiscard]] JsonStatus json_read(const JsonView& v, ThemeAuthor& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, ThemeTokens& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, ThemeManifest& out);
void json_write(JsonWriter& w, const ThemeAuthor& v);
void json_write(JsonWriter& w, const ThemeTokens& v);
void json_write(JsonWriter& w, const ThemeManifest& v);

// The whole text of a theme.json: one object, only white space after it.
[[nodiscard]] JsonResult<ThemeManifest> json_parse_theme_manifest(std::string_view bytes);

// The compact JSON text of theme.json, keys in record order.
[[nodiscard]] std::string theme_manifest_write_json(const ThemeManifest& manifest);

}  // namespace quillory
