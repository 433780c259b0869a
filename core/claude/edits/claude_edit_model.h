// Claude's suggested edits, worked out on a body's HTML: where a quoted piece
// of the Claude-visible text stands, whether it may be changed, and the new
// body once the edit is applied.
//
// An edit lives in the masked text Claude reads ("••••" for every hidden
// value). The model of a body holds that text, the ranges no edit may cross
// (a link's text, a picture's place, a checkbox prefix, a rule, a table inside
// a cell), the groups an edit must stay inside one member of (the cells of a
// table, a code block), the ranges that can't take a line break (headings,
// list items, cells, code blocks), and where each hidden value stands in the
// unmasked rendering, to map an edit back onto the body. Pure computation;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/claude/claude_records.h"
#include "core/claude/claude_text.h"
#include "core/errors/errors.h"

namespace quillory {

struct ClaudeHiddenValue {
  std::size_t start = 0;  // in the rendering
  std::size_t end = 0;
  std::size_t masked_start = 0;  // in the masked text
};

struct ClaudeEditModel {
  std::string text;  // masked
  std::vector<Span> uncrossable;
  std::vector<ClaudeContainer> groups;
  std::vector<Span> single_line;
  std::vector<ClaudeHiddenValue> hidden;
  std::vector<Span> hidden_runs;  // runs of four or more "•" in `text`
};

[[nodiscard]] ClaudeEditModel claude_edit_model(std::string_view html);

// Where an edit goes and its context: `before` and `after` are up to 40
// characters of the text on either side.
struct ClaudeEditPlace {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string before;
  std::string after;
};

// Finds `old` (line breaks already LF) in the body's text, at the character
// position `at` when it stands there, else exactly once anywhere outside
// hidden values, and checks the place may take `new_text`. Refusals:
// `claude_not_in_note`, `claude_more_than_once`, `claude_cant_cross`,
// `claude_no_line_break`.
[[nodiscard]] Result<ClaudeEditPlace> claude_edit_prepare(std::string_view html, std::string_view old,
                                                          std::string_view new_text, std::optional<std::uint32_t> at);

// The body with the edit applied. `claude_edit_changed` when the anchor is no
// longer found exactly once or its place may no longer be changed,
// `claude_edit_failed` when the body can't be spliced to give exactly the text
// asked for.
[[nodiscard]] Result<std::string> claude_edit_apply(std::string_view html, const EditPayload& edit);

// Whether the anchor before + old + after stands exactly once in `text`
// (a second time counts from one character after the first's start).
[[nodiscard]] std::optional<std::size_t> claude_anchor_find_once(std::string_view text, std::string_view anchor);

}  // namespace quillory
