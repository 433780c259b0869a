/*
 * Runs the core's Claude operations on the open store and turns their results into answers for the
 * tool handlers and the page's commands. Tool calls pass through claude_read, which leaves a
 * refusal in two places: the returned CommandError and the caller's kind slot. Suggestion calls
 * have no slot and go straight to app_read, app_write or app_quiet_write, and that choice settles
 * what is announced and whether sync is woken. The lambdas capture arguments by reference, which
 * holds because the operation has finished by the time its answer is returned.
 */
#include "desktop/commands/claude/claude_accessors.h"

#include "core/claude/tools/claude_reading.h"

namespace quillory::desktop {

namespace {

// One read of a tool's core operation, its Claude refusal kept apart.
template <class Op>
auto claude_read(AppState& app, ClaudeKindSlot& kind, Op op) {
  // Clears what an earlier call may have left. With no open store the operation does not run, so
  // the slot stays empty and tool_error_reply goes by the error code instead of an old refusal.
  kind.reset();
  return app_read(app, [&](const Store& store) {
    auto r = op(store);
    // This is the last place where the core error is at hand; the caller gets a CommandError and
    // could not work out the kind from it.
    if (!r) kind = r.error().claude_kind();
    return r;
  });
}

}  // namespace

Answer<ClaudeStackList> state_claude_list_stacks(AppState& app, ClaudeKindSlot& kind) {
  return claude_read(app, kind, [](const Store& s) { return claude_list_stacks(s); });
}

Answer<std::vector<ClaudePrompt>> state_claude_list_prompts(AppState& app, ClaudeKindSlot& kind) {
  return claude_read(app, kind, [](const Store& s) { return claude_prompts_list(s); });
}

Answer<ClaudeSelectionAnswer> state_claude_get_selection(AppState& app, const SelectionInput& selection,
                                                         ClaudeKindSlot& kind) {
  return claude_read(app, kind, [&](const Store& s) { return claude_read_selection(s, selection); });
}

Answer<void> state_claude_suggest_edit(AppState& app, const SuggestEdit& args, ClaudeKindSlot& kind) {
  return claude_read(app, kind,
                     [&](const Store& s) { return claude_suggest_edit(s, args.id, args.old, args.new_, args.at); });
}

Answer<std::vector<std::string>> state_claude_suggest_tags(AppState& app, const SuggestTags& args,
                                                           ClaudeKindSlot& kind) {
  return claude_read(app, kind, [&](const Store& s) { return claude_suggest_tags(s, args.id, args.tags); });
}

// Storing a note also takes the read path, so nothing is announced or woken from here;
// tool_pop_note does both once this succeeds.
Answer<ClaudePoppedNote> state_claude_pop_note(AppState& app, const PopNote& args, ClaudeKindSlot& kind) {
  return claude_read(app, kind, [&](const Store& s) { return claude_pop_note(s, args.stack, args.text); });
}

Answer<ClaudeNoteList> state_claude_get_notes(AppState& app, const GetNotes& args, ClaudeKindSlot& kind) {
  return claude_read(app, kind, [&](const Store& s) { return claude_get_notes(s, args.ids); });
}

Answer<void> state_claude_open_note(AppState& app, const OpenNote& args, ClaudeKindSlot& kind) {
  return claude_read(app, kind, [&](const Store& s) { return claude_open_note(s, args.id); });
}

Answer<ClaudePromptFilled> state_claude_get_prompt(AppState& app, const GetPrompt& args, ClaudeKindSlot& kind) {
  return claude_read(app, kind, [&](const Store& s) { return claude_prompt_get(s, args.name, args.arguments); });
}

Answer<ClaudeSearchResult> state_claude_search_notes(AppState& app, const NoteSearch& args, ClaudeKindSlot& kind) {
  return claude_read(app, kind, [&](const Store& s) { return claude_search_notes(s, args); });
}

Answer<ClaudeSuggestionList> state_claude_suggestions(AppState& app, std::string_view note_id) {
  return app_read(app, [&](const Store& s) { return claude_suggestions_list(s, note_id); });
}

Answer<AcceptedEdit> state_claude_suggestion_accept(AppState& app, const AreaList& areas, std::string_view id) {
  // The return type is spelled out because the body returns both a std::unexpected and an
  // AcceptedEdit, from which a lambda cannot deduce one type.
  return app_write(app, areas, [&](const Store& s) -> Result<AcceptedEdit> {
    auto accepted = claude_suggestion_accept(s, id);
    if (!accepted) return std::unexpected(std::move(accepted.error()));
    return AcceptedEdit{std::move(accepted->note), std::move(accepted->undo)};
  });
}

Answer<Note> state_claude_suggestion_undo(AppState& app, const AreaList& areas, const EditUndo& undo) {
  return app_write(app, areas, [&](const Store& s) { return claude_suggestion_undo(s, undo); });
}

Answer<Note> state_claude_suggestion_add_all(AppState& app, const AreaList& areas, std::string_view id) {
  return app_write(app, areas, [&](const Store& s) { return claude_suggestion_add_all(s, id); });
}

Answer<Note> state_claude_suggestion_add_tag(AppState& app, const AreaList& areas, std::string_view id,
                                             std::string_view name) {
  return app_write(app, areas, [&](const Store& s) { return claude_suggestion_add_tag(s, id, name); });
}

Answer<void> state_claude_suggestion_discard(AppState& app, const AreaList& areas, std::string_view id) {
  // The quiet write fits here because dropping a suggestion leaves the note itself as it was, so
  // there is nothing for the sync worker to send.
  return app_quiet_write(app, areas, [&](const Store& s) { return claude_suggestion_discard(s, id); });
}

Answer<void> state_claude_suggestion_dismiss(AppState& app, const AreaList& areas, std::string_view id) {
  return app_quiet_write(app, areas, [&](const Store& s) { return claude_suggestion_dismiss(s, id); });
}

}  // namespace quillory::desktop
