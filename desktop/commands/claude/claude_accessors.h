// The AppState accessors of Claude's ten tools and of the page's seven
// suggestion commands.
//
// Tool accessors take the store slot's read side (no open store: `no_store`),
// run the tool's core operation and, when it fails with a Claude refusal,
// put its kind into `kind` before the error becomes a CommandError. None of
// them announces anything; the tool handlers do.
//
// Suggestion accessors: the list reads (and drops stale rows, saying so);
// accept, undo, add_all and add_tag announce their areas by the full rule
// (also on scrub_failed) and wake the sync worker; discard and dismiss
// announce on success only and never wake it.
//
// Threads: the blocking pool only (the store slot refuses async threads).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/claude/claude_records.h"
#include "core/claude/prompts/claude_prompts.h"
#include "core/claude/selection/claude_selection.h"
#include "core/claude/suggestions/claude_suggest.h"
#include "core/claude/suggestions/claude_suggestions_store.h"
#include "core/claude/tools/claude_tool_records.h"
#include "core/errors/errors.h"
#include "desktop/app/accessors.h"
#include "desktop/payloads/answers/claude_answers.h"
#include "desktop/payloads/args/claude_tool_args.h"

namespace quillory::desktop {

using ClaudeKindSlot = std::optional<ClaudeErrorKind>;

[[nodiscard]] Answer<ClaudeStackList> state_claude_list_stacks(AppState& app, ClaudeKindSlot& kind);
[[nodiscard]] Answer<std::vector<ClaudePrompt>> state_claude_list_prompts(AppState& app, ClaudeKindSlot& kind);
[[nodiscard]] Answer<ClaudeSelectionAnswer> state_claude_get_selection(AppState& app, const SelectionInput& selection,
                                                                       ClaudeKindSlot& kind);
[[nodiscard]] Answer<void> state_claude_suggest_edit(AppState& app, const SuggestEdit& args, ClaudeKindSlot& kind);
[[nodiscard]] Answer<std::vector<std::string>> state_claude_suggest_tags(AppState& app, const SuggestTags& args,
                                                                         ClaudeKindSlot& kind);
[[nodiscard]] Answer<ClaudePoppedNote> state_claude_pop_note(AppState& app, const PopNote& args, ClaudeKindSlot& kind);
[[nodiscard]] Answer<ClaudeNoteList> state_claude_get_notes(AppState& app, const GetNotes& args, ClaudeKindSlot& kind);
[[nodiscard]] Answer<void> state_claude_open_note(AppState& app, const OpenNote& args, ClaudeKindSlot& kind);
[[nodiscard]] Answer<ClaudePromptFilled> state_claude_get_prompt(AppState& app, const GetPrompt& args,
                                                                 ClaudeKindSlot& kind);
[[nodiscard]] Answer<ClaudeSearchResult> state_claude_search_notes(AppState& app, const NoteSearch& args,
                                                                   ClaudeKindSlot& kind);

[[nodiscard]] Answer<ClaudeSuggestionList> state_claude_suggestions(AppState& app, std::string_view note_id);
[[nodiscard]] Answer<AcceptedEdit> state_claude_suggestion_accept(AppState& app, const AreaList& areas,
                                                                  std::string_view id);
[[nodiscard]] Answer<Note> state_claude_suggestion_undo(AppState& app, const AreaList& areas, const EditUndo& undo);
[[nodiscard]] Answer<Note> state_claude_suggestion_add_all(AppState& app, const AreaList& areas, std::string_view id);
[[nodiscard]] Answer<Note> state_claude_suggestion_add_tag(AppState& app, const AreaList& areas, std::string_view id,
                                                           std::string_view name);
[[nodiscard]] Answer<void> state_claude_suggestion_discard(AppState& app, const AreaList& areas, std::string_view id);
[[nodiscard]] Answer<void> state_claude_suggestion_dismiss(AppState& app, const AreaList& areas, std::string_view id);

}  // namespace quillory::desktop
