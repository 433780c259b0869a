// StackFields: a stack's five synced properties (name, colour, theme, view,
// Claude access), each a field version with its own stamp, as every PC's head
// file carries them in its "stack" object, and the members of that object this
// program does not model.
//
// Reading is lenient: a property that is missing, not an object or whose
// "value" is rejected is the absent version; a bad stamp is no stamp. Value
// rules: name a string that is not blank (kept untrimmed); colour a paper
// colour word or null; theme null or a string of 1 to 40 characters; view
// "stream" or "grid"; claude a boolean. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>

#include "core/json/store_enums.h"
#include "core/json/value/json_value.h"
#include "core/sync/note_file.h"

namespace quillory {

struct StackFields {
  Stamped<std::string> name;
  Stamped<std::optional<PaperColor>> color;
  Stamped<std::optional<std::string>> theme;
  Stamped<StackView> view;
  Stamped<bool> claude;
  JsonMembers other;  // the stack object's members beside the five
  bool operator==(const StackFields&) const = default;
};

inline constexpr std::size_t kStackThemeMaxChars = 40;

// From a head file's "stack" member (not an object: five absent versions).
[[nodiscard]] StackFields stack_fields_from_json(const nlohmann::json& stack_object);
// The "stack" object: the other members, then the five properties.
[[nodiscard]] nlohmann::json stack_fields_to_json(const StackFields& fields);

[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<std::optional<std::string>>& v);
[[nodiscard]] nlohmann::json sync_stamped_serialize(const Stamped<StackView>& v);

}  // namespace quillory
