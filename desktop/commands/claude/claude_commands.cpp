/*
 * Reads the page's arguments, runs the matching suggestion accessor on the blocking pool and names
 * the areas to announce. Arguments are read before any work starts, so a malformed call is
 * rejected without touching the store. The lambdas own their strings, since they run on another
 * thread than the handler. Two handlers also announce by themselves, where a listing or a failed
 * accept has removed a row. The selection command instead passes the page's answer to the waiting
 * SelectionHandOver.
 */
#include "desktop/commands/claude/claude_commands.h"

#include "desktop/app/events.h"
#include "desktop/commands/claude/claude_accessors.h"
#include "desktop/commands/claude/selection_hand_over.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/payloads/args/claude_args.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_claude_suggestions) {
  QUILLORY_ARG(note_id, read_arg<std::string>("claude_suggestions", "noteId", call.payload));
  QUILLORY_RUN(ctx, [note_id = std::move(*note_id)](AppState& app) -> Answer<std::vector<ClaudeSuggestion>> {
    auto listed = state_claude_suggestions(app, note_id);
    if (!listed) return std::unexpected(std::move(listed.error()));
    // A read announces nothing by itself, so rows dropped while listing are reported here. The
    // page may list again on hearing it; that listing finds the rows gone and stays silent, which
    // ends the round.
    if (listed->removed) emit_data_changed(app, {Area::notes});
    return std::move(listed->suggestions);
  });
}

QUILLORY_HANDLER(cmd_claude_suggestion_accept) {
  QUILLORY_ARG(id, read_arg<std::string>("claude_suggestion_accept", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    auto accepted = state_claude_suggestion_accept(app, {Area::notes}, id);
    // The suggestion no longer fitted and is gone: the page must hear of it,
    // though nothing of the note changed (so the worker is not woken).
    if (!accepted && accepted.error().code == "claude_edit_changed") emit_data_changed(app, {Area::notes});
    return accepted;
  });
}

QUILLORY_HANDLER(cmd_claude_suggestion_undo) {
  QUILLORY_ARG(undo, ipc_arg_edit_undo("claude_suggestion_undo", call.payload));
  QUILLORY_RUN(ctx, [undo = std::move(*undo)](AppState& app) {
    return state_claude_suggestion_undo(app, {Area::notes}, undo);
  });
}

QUILLORY_HANDLER(cmd_claude_suggestion_discard) {
  QUILLORY_ARG(id, read_arg<std::string>("claude_suggestion_discard", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    return state_claude_suggestion_discard(app, {Area::notes}, id);
  });
}

QUILLORY_HANDLER(cmd_claude_suggestion_add_all) {
  QUILLORY_ARG(id, read_arg<std::string>("claude_suggestion_add_all", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    // Tags are announced beside notes because adding a suggested name changes the note's tags and
    // can bring a new tag into being.
    return state_claude_suggestion_add_all(app, {Area::notes, Area::tags}, id);
  });
}

QUILLORY_HANDLER(cmd_claude_suggestion_add_tag) {
  QUILLORY_ARG(id, read_arg<std::string>("claude_suggestion_add_tag", "id", call.payload));
  QUILLORY_ARG(name, read_arg<std::string>("claude_suggestion_add_tag", "name", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), name = std::move(*name)](AppState& app) {
    return state_claude_suggestion_add_tag(app, {Area::notes, Area::tags}, id, name);
  });
}

QUILLORY_HANDLER(cmd_claude_suggestion_dismiss) {
  QUILLORY_ARG(id, read_arg<std::string>("claude_suggestion_dismiss", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    return state_claude_suggestion_dismiss(app, {Area::notes}, id);
  });
}

QUILLORY_HANDLER(cmd_claude_selection) {
  QUILLORY_ARG(id, read_arg<std::uint64_t>("claude_selection", "id", call.payload));
  QUILLORY_ARG(selection, ipc_arg_marked_selection("claude_selection", call.payload));
  // A missing hand-over is no error: the selection is dropped and the page still gets its answer.
  if (auto hand_over = ctx.handle()->state<SelectionHandOver>()) {
    state_selection_deliver(*hand_over, call.window, *id, std::move(*selection));
  }
  // The page gets null whether or not the id matched a waiting request, so it cannot learn from
  // this that its answer came too late.
  co_return platform::Answer::of_value("null");
}

}  // namespace quillory::desktop
