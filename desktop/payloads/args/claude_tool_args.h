// The arguments of Claude's tools, read from a request's "args" value.
//
// Each record reads from a JSON object (keys matched exactly, unknown keys
// skipped, a key given twice in the text: the last one) or from an array of
// its fields in declaration order (shorter: the rest absent; longer: refused).
// Values are taken strictly by JSON type: integers 0 to 4,294,967,295 written
// without fraction or exponent, booleans only true or false, strings only
// strings. null counts as absent only where a field is optional. Anything
// else, null or a missing "args" included, refuses the whole request; the
// failure's text is for diagnosis only and is never sent or logged. Limits
// on lengths and counts are the tools' own checks, not the reader's.
//
//   auto search = note_search_from_json_value(request.args);  // {} is every default
//
// Pure readers; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/claude/tools/claude_tool_records.h"
#include "core/json/json_error.h"
#include "core/json/json_view.h"
#include "core/json/value/json_value.h"

namespace quillory {

struct GetNotes {
  std::vector<std::string> ids;
};
struct SuggestTags {
  std::string id;
  std::vector<std::string> tags;
};
struct SuggestEdit {
  std::string id;
  std::string old;
  std::string new_;
  std::optional<std::uint32_t> at;
};
struct GetPrompt {
  std::string name;
  std::map<std::string, std::string> arguments;
};
struct OpenNote {
  std::string id;
};
struct PopNote {
  std::string stack;
  std::string text;
};

// search_notes: {text, tags, stack, kind, dates, archived, limit}, every
// field optional. A "from" or "to" whose instant lies after the year 9999 is
// refused like any unreadable value; `claude_date_beyond_range` tells the
// caller that this was the reason.
[[nodiscard]] JsonResult<NoteSearch> note_search_from_json_value(const nlohmann::json& args);
[[nodiscard]] JsonResult<GetNotes> get_notes_from_json_value(const nlohmann::json& args);
[[nodiscard]] JsonResult<SuggestTags> suggest_tags_from_json_value(const nlohmann::json& args);
[[nodiscard]] JsonResult<SuggestEdit> suggest_edit_from_json_value(const nlohmann::json& args);
[[nodiscard]] JsonResult<GetPrompt> get_prompt_from_json_value(const nlohmann::json& args);
[[nodiscard]] JsonResult<OpenNote> open_note_from_json_value(const nlohmann::json& args);
[[nodiscard]] JsonResult<PopNote> pop_note_from_json_value(const nlohmann::json& args);

// Whether the "dates" of search_notes arguments hold a well-formed "from" or
// "to" whose instant, in UTC, falls after 9999-12-31 (so it cannot be held).
[[nodiscard]] bool claude_date_beyond_range(const nlohmann::json& args);

[[nodiscard]] JsonStatus json_read(const JsonView& v, GetNotes& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, SuggestTags& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, SuggestEdit& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, GetPrompt& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, OpenNote& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, PopNote& out);

}  // namespace quillory
