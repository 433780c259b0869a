// The theme manifest records' JSON descriptors.
#include "core/themes/package/theme_manifest.h"

#include "core/json/json_record.h"

namespace quillory {
namespace {

// All three records use this, so a stray key is refused inside the author and token objects as
// well as at the top. Token names are map keys and not record fields, so they are not judged here.
constexpr JsonRecordOptions kRefuseUnknown{.deny_unknown = true};

// The descriptor is built on the first call and kept. C++ makes the initialisation of a local
// static thread-safe, so the first calls may come from several threads at once. The other two
// records work the same way.
const JsonRecord<ThemeAuthor>& theme_author_record() {
  static const JsonRecord<ThemeAuthor> record(
      "ThemeAuthor",
      {
          json_field("name", &ThemeAuthor::name),
          json_field("email", &ThemeAuthor::email).omit_when_absent(),
          json_field("website", &ThemeAuthor::website).omit_when_absent(),
      },
      kRefuseUnknown);
  return record;
}

const JsonRecord<ThemeTokens>& theme_tokens_record() {
  static const JsonRecord<ThemeTokens> record("ThemeTokens",
                                              {
                                                  json_field("light", &ThemeTokens::light),
                                                  json_field("dark", &ThemeTokens::dark),
                                              },
                                              kRefuseUnknown);
  return record;
}

// The order of the fields is the order of the written keys. A member added to ThemeManifest must
// be listed here too, or it is neither read nor written, and with unknown keys refused a file that
// carries it fails to parse.
const JsonRecord<ThemeManifest>& theme_manifest_record() {
  static const JsonRecord<ThemeManifest> record(
      "ThemeManifest",
      {
          json_field("schemaVersion", &ThemeManifest::schema_version),
          json_field("id", &ThemeManifest::id),
          json_field("name", &ThemeManifest::name),
          json_field("version", &ThemeManifest::version),
          json_field("author", &ThemeManifest::author),
          json_field("date", &ThemeManifest::date),
          json_field("description", &ThemeManifest::description),
          json_field("license", &ThemeManifest::license),
          json_field("tokens", &ThemeManifest::tokens),
      },
      kRefuseUnknown);
  return record;
}

}  // namespace

// These overloads tie each type to its descriptor, so reading and writing share one field list and
// cannot drift apart.
JsonStatus json_read(const JsonView& v, ThemeAuthor& out) { return theme_author_record().read(v, out); }
JsonStatus json_read(const JsonView& v, ThemeTokens& out) { return theme_tokens_record().read(v, out); }
JsonStatus json_read(const JsonView& v, ThemeManifest& out) { return theme_manifest_record().read(v, out); }
void json_write(JsonWriter& w, const ThemeAuthor& v) { theme_author_record().write(w, v); }
void json_write(JsonWriter& w, const ThemeTokens& v) { theme_tokens_record().write(w, v); }
void json_write(JsonWriter& w, const ThemeManifest& v) { theme_manifest_record().write(w, v); }

// A result from here has the right shape but unchecked values. theme_folder_read calls
// theme_manifest_parse instead.
JsonResult<ThemeManifest> json_parse_theme_manifest(std::string_view bytes) { return json_parse<ThemeManifest>(bytes); }

// The values are written as they stand, without applying the package rules.
std::string theme_manifest_write_json(const ThemeManifest& manifest) { return json_to_string(manifest); }

}  // namespace quillory
