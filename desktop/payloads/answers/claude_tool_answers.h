// The answers of Claude's tools as generic JSON values: every key always
// present, nothing null, times as stamp text, kinds by name. Generic objects
// keep their members in ascending byte order of the keys, which is the order
// the socket writes them in ({"hidden":..,"stacks":[..]}).
// Pure writers; any thread.
#pragma once

#include <span>
#include <vector>

#include "core/claude/prompts/claude_prompts.h"
#include "core/claude/suggestions/claude_suggest.h"
#include "core/claude/tools/claude_tool_records.h"
#include "core/json/value/json_value.h"

namespace quillory {

// StackList {hidden, stacks: [{name, notes}]}.
[[nodiscard]] nlohmann::json claude_stack_list_to_json(const ClaudeStackList& v);
// SearchAnswer {hits, preparing, unknownTags}; each hit {archived, changedAt,
// createdAt, excerpt, firstLine, id, kind, stack, tags}.
[[nodiscard]] nlohmann::json claude_search_answer_to_json(const ClaudeSearchResult& v);
// NotesAnswer {missing, notes}; each note {archived, changedAt, createdAt,
// cut, fromClaude, id, kind, stack, tags, text}.
[[nodiscard]] nlohmann::json claude_notes_answer_to_json(const ClaudeNoteList& v);
// PoppedNote {id, kind, stack, tags}.
[[nodiscard]] nlohmann::json claude_popped_note_to_json(const ClaudePoppedNote& v);
// PromptList {prompts: [{arguments, name, stack, title}]}.
[[nodiscard]] nlohmann::json claude_prompt_list_to_json(std::span<const ClaudePrompt> prompts);
// PromptText {cut, name, text, title}.
[[nodiscard]] nlohmann::json claude_prompt_text_to_json(const ClaudePromptFilled& v);

}  // namespace quillory
