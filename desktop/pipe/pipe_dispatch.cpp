/*
 * Turns one request payload into a reply by passing it through a row of gates, each of which
 * returns its own refusal. The app state and the connection switch are checked before the bytes
 * are parsed, so a client learns nothing about its request while the connection is off. The tool
 * name is then mapped to an enumerator, and the switch hands the arguments to the matching tool
 * function.
 */
#include "desktop/pipe/pipe_dispatch.h"

#include <array>
#include <string_view>

#include "core/settings/general_settings.h"
#include "core/time/time.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/claude/claude_tools.h"
#include "desktop/commands/claude/selection_hand_over.h"
#include "desktop/logging/log.h"
#include "desktop/open_note/open_note.h"

namespace quillory::desktop {

namespace {

enum class Tool : std::uint8_t {
  list_stacks,
  list_prompts,
  get_selection,
  suggest_edit,
  suggest_tags,
  pop_note,
  get_notes,
  open_note,
  get_prompt,
  search_notes,
};

// The size is written out: raising it without adding a row leaves an empty name paired with value
// 0, list_stacks.
constexpr std::array<std::pair<std::string_view, Tool>, 10> kTools = {{
    {"list_stacks", Tool::list_stacks},
    {"list_prompts", Tool::list_prompts},
    {"get_selection", Tool::get_selection},
    {"suggest_edit", Tool::suggest_edit},
    {"suggest_tags", Tool::suggest_tags},
    {"pop_note", Tool::pop_note},
    {"get_notes", Tool::get_notes},
    {"open_note", Tool::open_note},
    {"get_prompt", Tool::get_prompt},
    {"search_notes", Tool::search_notes},
}};

// Exact, case-sensitive match; an unlisted name gives nullopt, which the dispatcher answers with
// unknown_tool.
std::optional<Tool> tool_named(std::string_view name) {
  for (const auto& [n, t] : kTools) {
    if (n == name) return t;
  }
  return std::nullopt;
}

// Only a main window that fails to answer ends in a refusal here; a closed window and an empty
// selection go on to the tool as distinct inputs.
PipeReply get_selection(const std::shared_ptr<AppHandle>& handle, AppState& app) {
  const auto asked = selection_ask(handle);
  SelectionInput input;
  if (std::holds_alternative<NoAnswer>(asked)) {
    log_warn(kLogPipe, "the main window did not say what is selected in time");
    return pipe_refusal(PipeRefusalCode::failed);
  }
  if (std::holds_alternative<MainWindowClosed>(asked)) {
    input = NoMainWindow{};
  } else if (std::holds_alternative<NothingSelected>(asked)) {
    input = NoSelection{};
  } else {
    input = std::get<Selected>(asked).selection;
  }
  return tool_get_selection(app, input);
}

}  // namespace

PipeReply pipe_request_dispatch(const std::shared_ptr<AppHandle>& handle, std::span<const std::uint8_t> payload) {
  // The server passes a locked weak pointer, so handle is null once the application handle is
  // gone.
  auto app = handle ? handle->state<AppState>() : nullptr;
  if (!app) return pipe_refusal(PipeRefusalCode::no_store);

  auto settings = app_read(*app, [](const Store& s) { return general_settings_get(s); });
  if (!settings) {
    if (settings.error().code == "no_store") return pipe_refusal(PipeRefusalCode::no_store);
    log_warn(kLogPipe, "the Claude connection's switch was not read: " + command_error_log_text(settings.error()));
    return pipe_refusal(PipeRefusalCode::failed);
  }
  if (!settings->claude_connection) return pipe_refusal(PipeRefusalCode::connection_off);

  {
    // Stamped before parsing, so a malformed request or unknown tool still counts as asked, while
    // connection_off does not. The scope releases the mutex before any tool runs.
    std::lock_guard lock(app->claude_last_request_mutex);
    app->claude_last_request = time_now_ms();
  }

  auto parsed = pipe_request_parse(payload);
  if (auto* refused = std::get_if<PipeRefusalCode>(&parsed)) return pipe_refusal(*refused);
  const auto& request = std::get<PipeRequest>(parsed);
  const auto tool = tool_named(request.tool);
  if (!tool) return pipe_refusal(PipeRefusalCode::unknown_tool);

  switch (*tool) {
    case Tool::list_stacks: return tool_list_stacks(*app);
    case Tool::list_prompts: return tool_list_prompts(*app);
    case Tool::get_selection: return get_selection(handle, *app);
    case Tool::suggest_edit: return tool_suggest_edit(request.args, *app);
    case Tool::suggest_tags: return tool_suggest_tags(request.args, *app);
    case Tool::pop_note: return tool_pop_note(request.args, *app);
    case Tool::get_notes: return tool_get_notes(request.args, *app);
    case Tool::open_note:
      return tool_open_note(request.args, *app, [&handle](std::string id) { open_note_request(handle, std::move(id)); });
    case Tool::get_prompt: return tool_get_prompt(request.args, *app);
    case Tool::search_notes: return tool_search_notes(request.args, *app);
  }
  // Every listed tool returns above; an enumerator added without a case would end here as failed.
  return pipe_refusal(PipeRefusalCode::failed);
}

}  // namespace quillory::desktop
