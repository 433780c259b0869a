// The answers of the Claude commands and tools: the pending suggestions, an
// accepted edit and what the page hands back to undo it, where the Claude
// extension went, and the answer of Claude's selection tool.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. Exceptions: a suggestion carries `names` or `old` and `new` by its
// kind; the Claude extension answer is a bare JSON string; the selection
// answer is assembled as a generic JSON value first, so its keys come out in
// ascending byte order (`selection_answer_to_json_value`), and `json_write` of
// it writes that same value.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/claude/claude_records.h"
#include "core/json/json_writer.h"
#include "core/json/value/json_value.h"
#include "core/store/records/note_record.h"
#include "core/time/time.h"
#include "desktop/payloads/shared_records.h"

namespace quillory {

// An accepted Claude edit and what the page hands back to undo it.
struct AcceptedEdit {
  Note row;
  EditUndo undo;
};

// Where the Claude extension package went: handed to the application
// registered for it, or shown in the file manager. Written as a bare string.
enum class ClaudeDesktopResult : std::uint8_t { opened, shown };
std::span<const std::string_view> json_enum_names(ClaudeDesktopResult);

// The answer of Claude's selection tool, without a tag: the selection
// {at, id, stack, text} or a refusal {why}. `at` counts the characters of the
// note's Claude-visible text before the selection.
struct SelectionFound {
  std::uint32_t at = 0;
  std::string id;     // the note's id
  std::string stack;  // the name of the note's stack
  std::string text;
};
struct SelectionRefused {
  std::string why;  // a sentence telling Claude why there is no selection
};
using SelectionAnswer = std::variant<SelectionFound, SelectionRefused>;

[[nodiscard]] nlohmann::json selection_answer_to_json_value(const SelectionAnswer& v);

void json_write(JsonWriter& w, const ClaudeSuggestion& v);
void json_write(JsonWriter& w, const AcceptedEdit& v);
void json_write(JsonWriter& w, const SelectionAnswer& v);

}  // namespace quillory
