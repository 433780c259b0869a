// Claude's writing tools: suggesting an edit or tags for a note it can see
// (stored for the user to accept, never applied at once), and popping a new
// note into a stack it can see.
//
// The checks and the HTML work run before the write transaction; each tool
// then writes in one transaction under the store's connection lock and, when
// refused, writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/store.h"

namespace quillory {

// Stores the note's edit suggestion, replacing an earlier one. Refusals:
// `claude_edit_too_long`, `claude_no_note`, `claude_not_in_note` (also for a
// Secret note), `claude_more_than_once`, `claude_cant_cross`,
// `claude_no_line_break`, `claude_note_changed`.
[[nodiscard]] Status claude_suggest_edit(const Store& store, std::string_view note_id, std::string_view old,
                                         std::string_view new_text, std::optional<std::uint32_t> at);

// Stores the names the note does not carry yet as its tags suggestion (none
// left: the old suggestion goes) and answers them. Refusals:
// `claude_tag_names`, `claude_no_note`.
[[nodiscard]] Result<std::vector<std::string>> claude_suggest_tags(const Store& store, std::string_view note_id,
                                                                   std::span<const std::string> names);

// The new note Claude made. `scrub_failed` is set when the note is stored but
// tidying up after it did not finish; the note is answered all the same, so
// that Claude does not make it twice.
struct ClaudePoppedNote {
  std::string id;
  std::string stack;
  Kind kind = Kind::note;
  std::vector<std::string> tags;
  bool scrub_failed = false;
};

// The text's lines as paragraphs, markup written as literal characters; the
// text's #hashtags become tags only where a tag Claude can see has that name.
// Refusals: `claude_empty_note`, `claude_no_stack`.
[[nodiscard]] Result<ClaudePoppedNote> claude_pop_note(const Store& store, std::string_view stack,
                                                       std::string_view text);

// The body HTML of a popped note's text (line breaks already LF).
[[nodiscard]] std::string claude_pop_note_html(std::string_view text);

}  // namespace quillory
