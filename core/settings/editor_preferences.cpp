// Reading and patching the "editor" settings object.
#include "core/settings/editor_preferences.h"

#include <algorithm>
#include <utility>

#include "core/store/settings_table.h"
#include "core/body/attribute_filter.h"
#include "core/settings/settings_fields.h"
#include "core/store/store.h"

namespace quillory {

namespace {

constexpr std::string_view kEditorKey = "editor";
// Answers each refusal of `patch_valid`. The sizes are written out in the text, so a change to
// `kMinFontSize` or `kMaxFontSize` must be made here too.
constexpr std::string_view kRefusal = "Choose a font, a size from 6 to 96, or a toolbar tool.";

// The empty face means no font chosen and must pass before `font_family_list_valid`, which refuses
// empty text. The limit counts bytes, so letters outside ASCII use up more of it. Reading and
// patching share this rule.
bool font_face_valid(std::string_view face) {
  return face.empty() || (face.size() <= kMaxFontFaceBytes && font_family_list_valid(face));
}

bool is_toolbar_tool(std::string_view name) { return std::ranges::find(kToolbarTools, name) != kToolbarTools.end(); }

bool patch_valid(const EditorPreferencesPatch& patch) {
  if (patch.font_face && !font_face_valid(*patch.font_face)) return false;
  if (patch.font_size && (*patch.font_size < kMinFontSize || *patch.font_size > kMaxFontSize)) return false;
  // Refuses a tool without `visible` and the reverse. After this line a patch without a tool has
  // no `visible` either, so the last check needs to look at the tool alone.
  if (patch.tool.has_value() != patch.visible.has_value()) return false;
  return !patch.tool || is_toolbar_tool(*patch.tool);
}

}  // namespace

// Begins with the defaults and overwrites a member only when its stored value has the right type
// and range, so one damaged member does not disturb the rest.
EditorPreferences editor_preferences_from_json(const nlohmann::json& stored) {
  EditorPreferences out;
  if (const nlohmann::json* m = settings_member(stored, "fontFace"); m != nullptr && m->is_string()) {
    const auto& face = m->get_ref<const std::string&>();
    if (font_face_valid(face)) out.font_face = face;
  }
  // Fractions such as 14.5 are not integers and are skipped. Large unsigned values are cut to 1000
  // before the cast: 18446744073709551615 becomes 1000 and fails the range check instead of
  // turning into -1. The cut must stay above `kMaxFontSize`, and the narrowing to eight bits
  // relies on the range check before it.
  if (const nlohmann::json* m = settings_member(stored, "fontSize"); m != nullptr && m->is_number_integer()) {
    // Compare as signed: a negative size must not wrap into range.
    const auto size = m->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(m->get<std::uint64_t>(), 1000))
                                              : m->get<std::int64_t>();
    if (size >= kMinFontSize && size <= kMaxFontSize) out.font_size = static_cast<std::uint8_t>(size);
  }
  if (const nlohmann::json* m = settings_member(stored, "hiddenTools"); m != nullptr && m->is_array()) {
    // Looping over the known tools, not the stored elements, is what gives toolbar order and drops
    // duplicates and unknown entries: ["table","bold","undo"] reads as undo, bold, table.
    for (std::string_view tool : kToolbarTools) {
      const bool hidden = std::ranges::any_of(*m, [&](const nlohmann::json& e) {
        return e.is_string() && e.get_ref<const std::string&>() == tool;
      });
      if (hidden) out.hidden_tools.emplace_back(tool);
    }
  }
  out.spell_check = settings_bool_or(stored, "spellCheck", out.spell_check);
  out.smart_typography = settings_bool_or(stored, "smartTypography", out.smart_typography);
  return out;
}

Result<EditorPreferences> editor_preferences_read(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kEditorKey));
  return editor_preferences_from_json(object);
}

Result<EditorPreferences> editor_preferences_get(const Store& store) {
  return store_read(store, [](Connection& conn) { return editor_preferences_read(conn); });
}

Result<EditorPreferences> editor_preferences_update(const Store& store, const EditorPreferencesPatch& patch) {
  // Checked before `settings_patch` is called, so a refused patch never reaches the store.
  if (!patch_valid(patch)) return fail(CoreError::invalid_input(std::string(kRefusal)));
  auto edit = [&](nlohmann::json& object) -> Status {
    if (patch.font_face) object["fontFace"] = *patch.font_face;
    if (patch.font_size) object["fontSize"] = *patch.font_size;
    if (patch.spell_check) object["spellCheck"] = *patch.spell_check;
    if (patch.smart_typography) object["smartTypography"] = *patch.smart_typography;
    if (patch.tool && patch.visible) {
      const nlohmann::json* stored = settings_member(object, "hiddenTools");
      // Works on a copy, so its elements can be moved out while `object` still holds the old
      // array. A stored value that is not an array counts as an empty one.
      nlohmann::json hidden = stored != nullptr && stored->is_array() ? *stored : nlohmann::json::array();
      nlohmann::json kept = nlohmann::json::array();
      for (auto& element : hidden) {
        if (!(element.is_string() && element.get_ref<const std::string&>() == *patch.tool)) {
          kept.push_back(std::move(element));
        }
      }
      // All copies of the tool were left out above, so hiding adds exactly one and showing adds
      // none. From ["bold","table","bold"], hiding bold gives ["table","bold"] and showing it
      // gives ["table"].
      if (!*patch.visible) kept.push_back(*patch.tool);
      object["hiddenTools"] = std::move(kept);
    }
    return {};
  };
  return settings_patch(store, kEditorKey, edit, editor_preferences_from_json);
}

}  // namespace quillory
