// The small reads Claude's operations share: a visible note's kind and HTML,
// the visible stacks of a name, the visible tags of names or of a prefix, and
// the tag groups of search terms. Each runs on the caller's connection (under
// the connection lock, inside or outside a transaction) and writes nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/claude/tools/claude_tool_records.h"
#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/store/records/tag_record.h"

namespace quillory {

struct ClaudeNoteHtml {
  Kind kind = Kind::note;
  std::string html;
};

// None when there is no such note, it has no body, or Claude can't see it.
[[nodiscard]] Result<std::optional<ClaudeNoteHtml>> claude_visible_note_html(Connection& conn,
                                                                             std::string_view note_id);

// The visible stacks whose name equals `name` (trimmed, ASCII case ignored),
// in stack order; `claude_no_stack` when there is none.
[[nodiscard]] Result<std::vector<ClaudeStackRef>> claude_stacks_by_name(Connection& conn, std::string_view name);

// The visible tag of each name (trimmed, empty ones skipped), in name order;
// a name without one adds nothing.
[[nodiscard]] Result<std::vector<Tag>> claude_visible_tags_by_name(Connection& conn,
                                                                   std::span<const std::string> names);

// Whether a visible tag's name begins with `prefix` (ASCII case ignored).
[[nodiscard]] Result<bool> claude_tag_prefix_exists(Connection& conn, std::string_view prefix);

// The tag groups of the terms as compact JSON (an array of arrays of tag ids,
// one per term: the visible tags named exactly so, or else those the name
// begins with), or the terms without any visible tag, in term order.
struct ClaudeUnknownTags {
  std::vector<std::string> terms;
};
[[nodiscard]] Result<std::variant<std::string, ClaudeUnknownTags>> claude_tag_terms_resolve(
    Connection& conn, std::span<const std::string> terms);

}  // namespace quillory
