/*
 * Answers Claude's tool requests from the pipe. A handler parses its arguments, if it has any,
 * calls its accessor with a fresh kind slot, and passes result and slot to reply_of, which writes
 * the JSON or turns the error into a refusal. Handlers that store something announce it between
 * those two steps, since the accessors stay silent. Arguments that cannot be parsed end the call
 * before the store is reached.
 */
#include "desktop/commands/claude/claude_tools.h"

#include "desktop/app/events.h"
#include "desktop/logging/log.h"
#include "desktop/payloads/answers/claude_tool_answers.h"

namespace quillory::desktop {

namespace {

// Builds the reply for one result. The writer runs on success alone, so it may rely on having a
// value; a void result has none, and its writer takes no argument.
template <class T, class Write>
PipeReply reply_of(const Answer<T>& result, const ClaudeKindSlot& kind, Write write) {
  if (!result) return tool_error_reply(result.error(), kind);
  // Decided at compile time because the other branch would not compile for void, where there is no
  // value to pass to the writer.
  if constexpr (std::is_void_v<T>) {
    return PipeReply::of(write());
  } else {
    return PipeReply::of(write(*result));
  }
}

PipeReply unreadable() { return pipe_refusal(PipeRefusalCode::unreadable_request); }

// The selection answer as Claude reads it: the selected text, or why there is none.
nlohmann::json selection_json(const ClaudeSelectionAnswer& answer) {
  // Having nothing to read is a successful answer with a sentence in it, not a pipe refusal. The
  // std::get below relies on the variant having no third alternative; one added later would still
  // compile but throw there.
  if (const auto* found = std::get_if<ClaudeSelection>(&answer)) {
    return selection_answer_to_json_value(SelectionFound{found->at, found->note_id, found->stack, found->text});
  }
  return selection_answer_to_json_value(SelectionRefused{std::get<ClaudeSelectionMessage>(answer).sentence});
}

}  // namespace

// The order matters. A Claude refusal goes first, with its own code and message; a missing store
// is an expected state and is not logged; what remains is logged in full and reaches Claude as the
// plain failed refusal.
PipeReply tool_error_reply(const CommandError& error, const ClaudeKindSlot& kind) {
  if (kind) {
    return pipe_refusal_new(std::string(claude_error_code(*kind)), std::string(claude_error_message(*kind)));
  }
  if (error.code == "no_store") return pipe_refusal(PipeRefusalCode::no_store);
  log_warn(kLogPipe, "a Claude request failed: " + error.message + " (" + error.code + ")");
  return pipe_refusal(PipeRefusalCode::failed);
}

PipeReply tool_list_stacks(AppState& app) {
  ClaudeKindSlot kind;
  auto r = state_claude_list_stacks(app, kind);
  return reply_of(r, kind, [](const ClaudeStackList& v) { return claude_stack_list_to_json(v); });
}

PipeReply tool_list_prompts(AppState& app) {
  ClaudeKindSlot kind;
  auto r = state_claude_list_prompts(app, kind);
  return reply_of(r, kind, [](const std::vector<ClaudePrompt>& v) { return claude_prompt_list_to_json(v); });
}

PipeReply tool_get_selection(AppState& app, const SelectionInput& selection) {
  ClaudeKindSlot kind;
  auto r = state_claude_get_selection(app, selection, kind);
  return reply_of(r, kind, selection_json);
}

PipeReply tool_suggest_edit(const nlohmann::json& args, AppState& app) {
  auto read = suggest_edit_from_json_value(args);
  if (!read) return unreadable();
  ClaudeKindSlot kind;
  auto r = state_claude_suggest_edit(app, *read, kind);
  if (r) emit_data_changed(app, {Area::notes});
  return reply_of(r, kind, [] { return nlohmann::json(); });
}

PipeReply tool_suggest_tags(const nlohmann::json& args, AppState& app) {
  auto read = suggest_tags_from_json_value(args);
  if (!read) return unreadable();
  ClaudeKindSlot kind;
  auto r = state_claude_suggest_tags(app, *read, kind);
  // Success includes an empty list, when no name was left to suggest, so this can announce notes
  // although nothing was stored.
  if (r) emit_data_changed(app, {Area::notes});
  return reply_of(r, kind, [](const std::vector<std::string>& names) { return nlohmann::json(names); });
}

PipeReply tool_pop_note(const nlohmann::json& args, AppState& app) {
  auto read = pop_note_from_json_value(args);
  if (!read) return unreadable();
  ClaudeKindSlot kind;
  auto r = state_claude_pop_note(app, *read, kind);
  // A new note is content to be synced and may bring tags, so this handler names both areas and
  // wakes the worker, which the two suggesting handlers do not.
  if (r) {
    emit_data_changed(app, {Area::notes, Area::tags});
    app.sync_wake();
    // The note is stored; only the tidying after it is left for later.
    // Answering it, not refusing, keeps Claude from making it twice.
    if (r->scrub_failed) {
      // The result is a success and carries no error, so one is built from the core code to give
      // the log its usual message and code.
      const auto error = command_error_from_core(CoreError(ErrorCode::scrub_failed));
      log_warn(kLogPipe, "a Claude request failed: " + error.message + " (" + error.code + ")");
    }
  }
  return reply_of(r, kind, [](const ClaudePoppedNote& v) { return claude_popped_note_to_json(v); });
}

PipeReply tool_get_notes(const nlohmann::json& args, AppState& app) {
  auto read = get_notes_from_json_value(args);
  if (!read) return unreadable();
  ClaudeKindSlot kind;
  auto r = state_claude_get_notes(app, *read, kind);
  return reply_of(r, kind, [](const ClaudeNoteList& v) { return claude_notes_answer_to_json(v); });
}

PipeReply tool_open_note(const nlohmann::json& args, AppState& app, const OpenNoteCallback& open) {
  auto read = open_note_from_json_value(args);
  if (!read) return unreadable();
  ClaudeKindSlot kind;
  auto r = state_claude_open_note(app, *read, kind);
  auto reply = reply_of(r, kind, [] { return nlohmann::json(); });
  // Runs only after the store has allowed the note, so a refused id opens nothing. The callback
  // may be empty, and the reply, already built, does not depend on it.
  if (r && open) open(read->id);
  return reply;
}

PipeReply tool_get_prompt(const nlohmann::json& args, AppState& app) {
  auto read = get_prompt_from_json_value(args);
  if (!read) return unreadable();
  ClaudeKindSlot kind;
  auto r = state_claude_get_prompt(app, *read, kind);
  return reply_of(r, kind, [](const ClaudePromptFilled& v) { return claude_prompt_text_to_json(v); });
}

PipeReply tool_search_notes(const nlohmann::json& args, AppState& app) {
  auto read = note_search_from_json_value(args);
  // The failed read does not tell why it failed, so the raw arguments are looked at again to
  // choose between the two refusals.
  if (!read) {
    // A date after the year 9999 is well-formed but cannot be held.
    return claude_date_beyond_range(args) ? pipe_refusal(PipeRefusalCode::failed) : unreadable();
  }
  ClaudeKindSlot kind;
  auto r = state_claude_search_notes(app, *read, kind);
  return reply_of(r, kind, [](const ClaudeSearchResult& v) { return claude_search_answer_to_json(v); });
}

}  // namespace quillory::desktop
