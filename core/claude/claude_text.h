// The Claude-visible text: the rendering of a body that Claude reads.
//
// The rendering keeps the body's lines, writes to-do items as "[x] "/"[ ] ",
// lays tables out as tab-separated rows, shows links as their text only and
// pictures as nothing, and hides the values that a table's labels mark as
// secret behind "••••". On request the walk records structure spans (for the
// checks of Claude's edits) and an edit map (for the splice of an edit back
// into the body tree). Secret-like text anywhere in the rendering is masked by
// claude_text_compute, with the same "••••".
//
// A render state belongs to one call on one thread; the functions below are
// otherwise pure and may run on any thread at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/body/edit_map.h"
#include "core/body/node.h"
#include "core/hints/hints.h"
#include "core/time/time.h"

namespace quillory {

// The version of the masking rules a stored Claude-visible text was made with;
// text made under another value is made again.
inline constexpr std::int64_t kClaudeMaskVersion = 7;

// What stands in for every hidden value.
inline constexpr std::string_view kClaudeHidden = "\u2022\u2022\u2022\u2022";

struct ClaudeContainer {
  Span range;
  std::vector<Span> parts;
};

struct ClaudeStructureSpans {
  std::vector<Span> atom_spans;
  std::vector<Span> block_spans;
  std::vector<ClaudeContainer> containers;
};

// Per column of the table being rendered.
struct ClaudeTableColumn {
  bool hidden = false;
  // A cell spanning rows covers this column up to, not including, this row
  // (counted as ClaudeTableState::row_start counts them). Kept as a bound
  // rather than a count per row, so that starting a row touches no column:
  // a wide row followed by many narrow ones stays linear.
  std::size_t covered_until = 0;
};

struct ClaudeTableState {
  std::vector<ClaudeTableColumn> columns;
  std::size_t column = 0;
  std::size_t row = 0;
  std::size_t row_start = 0;  // rows started so far: the current row's index
  bool prev_label_passed = false;
  std::vector<Span> cells;  // every cell's range, in rendering order
  std::size_t column_visits = 0;  // columns looked at or set: the walk's cost
};

struct ClaudeRenderState {
  // Options: on when engaged (and then filled by the walk).
  std::optional<ClaudeStructureSpans> spans;
  std::optional<EditMap> edit_map;

  // Working fields.
  std::vector<std::string> lines;
  std::optional<std::string> open_line;
  std::size_t line_start = 0;  // output offset where the open (or next) line starts
  std::optional<std::string> pending_marker;
  std::size_t pre_depth = 0;
  std::size_t cell_depth = 0;
  std::size_t cell_index = 0;
  bool block_ended_in_cell = false;
  std::optional<TreePosition> block_end_position;
  bool text_in_cell = false;
  bool trim_next = false;
  std::size_t table_level = 0;  // tables entered outside any cell
  std::vector<ClaudeTableState> tables;
  TreePosition position;  // the walk's place in the tree
  std::optional<std::size_t> open_boundary;  // line-end entry waiting for its next line
  std::size_t table_column_visits = 0;  // of the tables finished so far

  // The finished lines joined by "\n", a still-pending marker as a last line.
  [[nodiscard]] std::string join();
};

// Appends the rendering of `root`'s children to the state.
void body_claude_text_render(Node& root, ClaudeRenderState& state);

// colspan/rowspan: missing, not all digits, or outside 2..64 counts as 1.
[[nodiscard]] std::uint32_t claude_table_span_value(const Node& cell, std::string_view attribute);
// Places a cell at the next free column; answers its first and past-the-end column.
[[nodiscard]] std::pair<std::size_t, std::size_t> claude_table_place_cell(ClaudeTableState& table,
                                                                          std::uint32_t colspan,
                                                                          std::uint32_t rowspan);
// The start of a table row.
void claude_table_next_row(ClaudeTableState& table);

// The text with each span (sorted, disjoint, on character boundaries) replaced
// by "••••" whatever its length.
[[nodiscard]] std::string claude_text_mask_spans(std::string_view text, std::span<const std::pair<std::size_t, std::size_t>> spans);

// The runs of four or more "•" in a Claude-visible text: every hidden value
// reads as one (bullets a user typed count the same). Byte ranges, in order.
[[nodiscard]] std::vector<Span> claude_text_hidden_runs(std::string_view text);

struct ClaudeText {
  std::string text;
  std::int64_t mask = kClaudeMaskVersion;
};

// Renders the sanitised root with both options off, then masks secret-like text.
[[nodiscard]] ClaudeText claude_text_compute(const Node& root);
// The same, sanitising `html` first with a rule that keeps no picture.
[[nodiscard]] ClaudeText body_claude_text(std::string_view html);
// The text of a note of kind secret: the mask alone. Claude learns that a
// secret is there (its kind is listed) but no word of it; not even the label
// the Vault would suggest, which for a short note is the whole note.
[[nodiscard]] ClaudeText claude_text_for_secret();
// The rendering of `html` (sanitised, no picture kept) without secret-like
// masking; hidden table cells stay hidden.
[[nodiscard]] std::string body_claude_render_text(std::string_view html);
// The same for HTML with a selection marked by U+FDD0 and U+FDD1: the
// markers stay in the rendering where they stand in text.
[[nodiscard]] std::string body_claude_render_marked(std::string_view html);

// The forms the body module takes as callbacks (it cannot depend on this one):
// the masked text of a root, and the rendering with an edit map for a splice.
[[nodiscard]] std::string claude_text_compute_text(const Node& root);
[[nodiscard]] std::string claude_text_render_with_map(Node& root, EditMap* map);

}  // namespace quillory
