/*
 * Writes the Claude answers as JSON by two routes. Suggestions and accepted edits go straight to
 * the writer, so their keys follow the order of the field calls. A selection answer is first built
 * as a generic value and then handed over whole.
 */
#include "desktop/payloads/answers/claude_answers.h"

#include <type_traits>

namespace quillory {

std::span<const std::string_view> json_enum_names(ClaudeDesktopResult) {
  // The names follow the enumerators' order, opened as 0 and shown as 1; static storage keeps the
  // returned span valid after the call.
  static constexpr std::string_view names[] = {"opened", "shown"};
  return names;
}

void json_write(JsonWriter& w, const ClaudeSuggestion& v) {
  w.begin_object().field("id", v.id).field("noteId", v.note_id).field("createdAt", v.created_at);
  std::visit(
      [&w](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, SuggestedTags>) {
          w.field("kind", "tags").field("names", s.names);
        } else {
          // Any alternative other than SuggestedTags lands here, so a new one would need `old` and
          // `new_` to compile and would be written as an edit.
          w.field("kind", "edit").field("old", s.old).field("new", s.new_);
        }
      },
      v.suggestion);
  w.end_object();
}

void json_write(JsonWriter& w, const AcceptedEdit& v) {
  w.begin_object().field("row", v.row).field("undo", v.undo).end_object();
}

nlohmann::json selection_answer_to_json_value(const SelectionAnswer& v) {
  nlohmann::json value = nlohmann::json::object();
  std::visit(
      [&value](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, SelectionFound>) {
          value["text"] = form.text;
          value["stack"] = form.stack;
          value["id"] = form.id;
          value["at"] = form.at;
        } else {
          value["why"] = form.why;
        }
      },
      v);
  return value;
}

void json_write(JsonWriter& w, const SelectionAnswer& v) { w.generic(selection_answer_to_json_value(v)); }

}  // namespace quillory
