// Reading and patching the "appearance" settings object.
#include "core/settings/appearance_settings.h"

#include <algorithm>
#include <utility>

#include "core/store/settings_table.h"
#include "core/settings/settings_fields.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/theme_catalog.h"
#include "core/store/store.h"

namespace quillory {

namespace {

constexpr std::string_view kAppearanceKey = "appearance";

// Anything unusable ends as the default id: a missing member, a value that is not a string, or an
// id that fails the validity check. "Sticky" therefore reads as "basic", while a well-formed id
// such as "installed-nowhere" passes through unchanged.
std::string stored_theme(const nlohmann::json& stored) {
  const nlohmann::json* m = settings_member(stored, "theme");
  if (m == nullptr || !m->is_string()) return std::string(kDefaultThemeId);
  // get_ref throws when the value is not a string, so the is_string test has to come first. The
  // reference points into `stored`.
  const auto& id = m->get_ref<const std::string&>();
  if (!theme_id_is_valid(id)) return std::string(kDefaultThemeId);
  // Two built-ins were renamed; stores written before keep the old ids.
  if (id == "polaroid") return "snapshot";
  if (id == "liquidglass") return "glassy";
  return id;
}

}  // namespace

AppearanceSettings appearance_settings_read(const nlohmann::json& stored) {
  AppearanceSettings out;
  out.theme = stored_theme(stored);
  // The defaults set in the struct are passed as the fallbacks, so a damaged member costs its own
  // value and not its neighbours'.
  out.mode = settings_enum_or(stored, "mode", out.mode);
  out.theme_per_stack = settings_bool_or(stored, "themePerStack", out.theme_per_stack);
  out.density = settings_enum_or(stored, "density", out.density);
  out.motion = settings_bool_or(stored, "motion", out.motion);
  out.default_paper = settings_enum<PaperColor>(stored, "defaultPaper");
  return out;
}

Result<AppearanceSettings> appearance_settings_get(const Store& store) {
  return store_read(store, [](Connection& conn) -> Result<AppearanceSettings> {
    QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kAppearanceKey));
    return appearance_settings_read(object);
  });
}

Result<AppearanceSettings> appearance_settings_set(const Store& store, const AppearanceSettingsPatch& patch) {
  // The folder test looks at the file system, which must not happen under the
  // connection lock; a folder removed before the commit can still be accepted.
  const bool installed = patch.theme && theme_is_installed(store_themes_dir(store), *patch.theme);

  // The theme check comes before the first assignment, so a refusal leaves the object untouched.
  auto edit = [&](Connection& conn, nlohmann::json& object) -> Status {
    // The catalogue list is read from the database when the theme is neither core nor installed,
    // and not otherwise.
    if (patch.theme && !theme_is_core(*patch.theme) && !installed) {
      QUILLORY_TRY_ASSIGN(auto added, theme_catalog_added(conn));
      if (std::ranges::find(added, *patch.theme) == added.end()) {
        return fail(CoreError::invalid_input("that theme is not installed"));
      }
    }
    if (patch.theme) object["theme"] = *patch.theme;
    if (patch.mode) object["mode"] = std::string(enum_name(*patch.mode));
    if (patch.theme_per_stack) object["themePerStack"] = *patch.theme_per_stack;
    if (patch.density) object["density"] = std::string(enum_name(*patch.density));
    if (patch.motion) object["motion"] = *patch.motion;
    // There are two levels here: an empty outer optional leaves the stored paper alone, while a
    // patch that clears it writes null and keeps the member.
    if (patch.default_paper) object["defaultPaper"] = settings_patch_value(*patch.default_paper);
    return {};
  };
  // Reading back through the same reader as the getter makes the answer match what a later get
  // returns for this object.
  auto read_back = [](Connection&, const nlohmann::json& object) -> Result<AppearanceSettings> {
    return appearance_settings_read(object);
  };
  return settings_patch_in(store, kAppearanceKey, edit, read_back);
}

}  // namespace quillory
