// Editor preferences: the note editor's font, font size, hidden toolbar tools,
// spell checking and smart typography. Stored as one JSON object under
// settings key "editor"; members another version wrote survive every patch.
//
// One patch sets the plain options, shows or hides one toolbar tool, or both.
// The stored "hiddenTools" array is edited, not rebuilt, so elements this
// version does not know stay there; the answer lists only known tools, once
// each, in toolbar order. editor_preferences_from_json is pure; the others
// run on the caller's connection or take the store's connection lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/store/connection.h"

namespace quillory {

class Store;

inline constexpr std::uint8_t kDefaultFontSize = 15;
inline constexpr std::uint8_t kMinFontSize = 6;
inline constexpr std::uint8_t kMaxFontSize = 96;
inline constexpr std::size_t kMaxFontFaceBytes = 1024;

// The toolbar tools, in toolbar order.
inline constexpr std::array<std::string_view, 28> kToolbarTools = {
    "undo",        "redo",      "face",      "textStyle",   "smaller",     "size",       "larger",
    "bold",        "italic",    "underline", "strike",      "subscript",   "superscript", "textCase",
    "alignment",   "bulletList", "orderedList", "taskList", "link",        "code",       "codeBlock",
    "blockquote",  "image",     "table",     "divider",     "textColor",   "highlight",  "clear"};

struct EditorPreferences {
  std::string font_face;  // a CSS font-family list; empty: no font chosen
  std::uint8_t font_size = kDefaultFontSize;
  std::vector<std::string> hidden_tools;  // toolbar order
  bool spell_check = true;
  bool smart_typography = true;

  bool operator==(const EditorPreferences&) const = default;
};

// A partial change; `tool` and `visible` come together or not at all.
struct EditorPreferencesPatch {
  std::optional<std::string> font_face;  // the empty text clears the choice
  std::optional<std::uint8_t> font_size;
  std::optional<std::string> tool;
  std::optional<bool> visible;
  std::optional<bool> spell_check;
  std::optional<bool> smart_typography;

  bool operator==(const EditorPreferencesPatch&) const = default;
};

// The record a stored "editor" value stands for (anything but an object reads
// as the empty object); it cannot fail.
[[nodiscard]] EditorPreferences editor_preferences_from_json(const nlohmann::json& stored);

// Reads the stored record; only a database failure is an error.
[[nodiscard]] Result<EditorPreferences> editor_preferences_read(Connection& conn);

[[nodiscard]] Result<EditorPreferences> editor_preferences_get(const Store& store);

// Checks the patch, then applies it in one write transaction and answers the
// record read back. A font that is over 1,024 bytes or not a safe family list,
// a size outside 6 to 96, a tool without `visible` (or the reverse) and an
// unknown tool are `invalid_input` "Choose a font, a size from 6 to 96, or a
// toolbar tool."; nothing is written then.
[[nodiscard]] Result<EditorPreferences> editor_preferences_update(const Store& store,
                                                                  const EditorPreferencesPatch& patch);

}  // namespace quillory
