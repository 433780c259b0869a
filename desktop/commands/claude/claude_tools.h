// Claude's ten tools as the socket dispatch calls them. Each reads its
// arguments first (unreadable: the refusal unreadable_request, nothing else
// happens), calls its one accessor, raises its events after the store work,
// and answers the tool's JSON value or a refusal:
//   - a Claude refusal of the core: its own code and sentence, not logged;
//   - no open store: the socket's no_store sentence;
//   - anything else: logged as "a Claude request failed: <message> (<code>)"
//     and refused as failed.
// No argument or note text is ever logged.
//
// Threads: the blocking pool only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/claude/selection/claude_selection.h"
#include "core/json/value/json_value.h"
#include "desktop/app/app_state.h"
#include "desktop/commands/claude/claude_accessors.h"
#include "desktop/pipe/wire/pipe_wire.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogPipe = "quillory_desktop_lib::pipe";

// Hands a note's id to the main window to open it.
using OpenNoteCallback = std::function<void(std::string note_id)>;

[[nodiscard]] PipeReply tool_list_stacks(AppState& app);
[[nodiscard]] PipeReply tool_list_prompts(AppState& app);
[[nodiscard]] PipeReply tool_get_selection(AppState& app, const SelectionInput& selection);
[[nodiscard]] PipeReply tool_suggest_edit(const nlohmann::json& args, AppState& app);
[[nodiscard]] PipeReply tool_suggest_tags(const nlohmann::json& args, AppState& app);
[[nodiscard]] PipeReply tool_pop_note(const nlohmann::json& args, AppState& app);
[[nodiscard]] PipeReply tool_get_notes(const nlohmann::json& args, AppState& app);
[[nodiscard]] PipeReply tool_open_note(const nlohmann::json& args, AppState& app, const OpenNoteCallback& open);
[[nodiscard]] PipeReply tool_get_prompt(const nlohmann::json& args, AppState& app);
[[nodiscard]] PipeReply tool_search_notes(const nlohmann::json& args, AppState& app);

[[nodiscard]] PipeReply tool_error_reply(const CommandError& error, const ClaudeKindSlot& kind);

}  // namespace quillory::desktop
