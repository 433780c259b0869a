/*
 * Handles the import screen's calls, from the file dialog through preview and check to the commit.
 * Arguments are parsed before any work starts, and the paths are checked again at preview, check
 * and commit, because the page sends them back each time. A successful commit leaves a copy of its
 * report in ImportState for the main window to take once. Answers held for a later visit use the
 * same state: a hold replaces the slot, a take empties it, and both changes go on to the file if
 * one is set.
 */
#include "desktop/commands/import/import_commands.h"

#include "core/text/unicode.h"
#include "desktop/app/dialog_path.h"
#include "desktop/commands/import/import_accessors.h"
#include "desktop/commands/import/import_path_checks.h"
#include "desktop/commands/import/import_state.h"
#include "desktop/commands/import/user_text_file.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/logging/log.h"
#include "desktop/payloads/args/import_export_args.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kMainWindow = "main";

// Null when no ImportState is managed; the callers test for that.
std::shared_ptr<ImportState> import_state(CommandContext& ctx) { return ctx.handle()->state<ImportState>(); }

// Called with held_mutex held, so the file follows the slot's order of changes.
void keep_held(const ImportState& state) {
  // Without a path the held answers live in memory only.
  if (!state.held_file) return;
  // A failed write is logged and does not fail the command: the slot in memory has already
  // changed.
  if (auto kept = held_import_keep(*state.held_file, state.held); !kept) {
    log_warn(kLogCommands, "the held import answers will not outlive the program: " + kept.error());
  }
}

}  // namespace

asio::awaitable<platform::Answer> cmd_import_pick_files(CommandContext& ctx, Call& call) {
  platform::DialogRequest request{
      .window = call.window, .title = "Import text files", .extensions = {"txt"}, .suggested_name = {},
      .filter_name = "Text files"};
  QUILLORY_RUN(ctx, [dialogs = ctx.dialogs(), request = std::move(request)](AppState&) -> Answer<std::vector<std::string>> {
    std::vector<std::string> out;
    // No dialog service gives an empty list, the same answer as a cancelled dialog.
    if (!dialogs) return out;
    for (const std::string& answer : dialogs->pick_files(request)) {
      // A URL of another scheme, a path the import would refuse, or a name
      // that is not UTF-8 (it cannot be carried as text without naming
      // another file) is left out without a word: the others still import.
      auto path = dialog_path_to_local(answer);
      if (!path || !text_utf8_valid(*path) || !path_has_txt_extension(*path) || !check_user_path(*path)) continue;
      out.push_back(std::move(*path));
    }
    return out;
  });
}

asio::awaitable<platform::Answer> cmd_import_preview(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(paths, ipc_arg_string_list("import_preview", "paths", call.payload));
  QUILLORY_ARG(opts, ipc_arg_split_options("import_preview", call.payload));
  QUILLORY_RUN(ctx, [paths = std::move(*paths), opts = *opts](AppState& app) -> Answer<PreviewJson> {
    // One refused path fails the whole preview, before the store is read or a progress event goes
    // out.
    auto open_at = import_paths_check(paths);
    if (!open_at) return std::unexpected(open_at.error());
    return state_import_preview(app, paths, *open_at, opts);
  });
}

asio::awaitable<platform::Answer> cmd_import_check(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(plan, ipc_arg_import_plan("import_check", call.payload));
  QUILLORY_RUN(ctx, [plan = std::move(*plan)](AppState& app) -> Answer<ImportCheck> {
    // Checks where the paths lead, not that the files still exist: a file deleted since its
    // preview passes, since the plan carries its text.
    if (auto ok = import_plan_paths_check(plan); !ok) return std::unexpected(ok.error());
    return state_import_check(app, plan);
  });
}

asio::awaitable<platform::Answer> cmd_import_commit(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(plan, ipc_arg_import_plan("import_commit", call.payload));
  // The closure holds its own shared_ptr, so the state lives until the commit on the pool thread
  // is done.
  QUILLORY_RUN(ctx, [plan = std::move(*plan), state = import_state(ctx)](AppState& app) -> Answer<ImportReport> {
    if (auto ok = import_plan_paths_check(plan); !ok) return std::unexpected(ok.error());
    auto report = state_import_commit(app, plan);
    // A failed commit leaves an earlier report in place, while a success overwrites one that was
    // not taken yet.
    if (report && state) {
      std::lock_guard lock(state->report_mutex);
      state->report = *report;
    }
    return report;
  });
}

asio::awaitable<platform::Answer> cmd_take_import_report(CommandContext& ctx, Call& call) {
  std::optional<ImportReport> report;
  if (auto state = import_state(ctx); state && call.window == kMainWindow) {
    std::lock_guard lock(state->report_mutex);
    // Reading and emptying happen under one lock, so two calls cannot both get the report.
    report = std::exchange(state->report, std::nullopt);
  }
  co_return answer_of(Answer<std::optional<ImportReport>>(std::move(report)));
}

asio::awaitable<platform::Answer> cmd_import_answers_hold(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(held, ipc_arg_held_import("import_answers_hold", call.payload));
  Answer<void> answer;
  // Another window, or a missing state, changes nothing and still gets the success answer.
  if (auto state = import_state(ctx); state && call.window == kMainWindow) {
    std::lock_guard lock(state->held_mutex);
    // Emptied before the bounds are tested, so a refused hold also drops the earlier answers. If
    // 500 files were held and 501 arrive, nothing is held afterwards.
    state->held.reset();
    // An empty list is kept without the bounds test, as it still carries the newest_at_top choice.
    if (held->files.empty() || held_import_within_bounds(*held)) {
      state->held = std::move(*held);
    } else {
      answer = std::unexpected(
          command_error_from_core(CoreError::invalid_input("the held import answers are over their bound")));
    }
    // Runs after a refusal too, so the file does not keep answers that the slot has dropped.
    keep_held(*state);
  }
  co_return answer_of(answer);
}

asio::awaitable<platform::Answer> cmd_take_import_answers(CommandContext& ctx, Call& call) {
  QUILLORY_RUN(ctx, [state = import_state(ctx), window = call.window](AppState&) -> Answer<std::optional<TakenHeldImport>> {
    if (window != kMainWindow || !state) return std::nullopt;
    std::optional<HeldImport> held;
    {
      // The scope ends before the files are rechecked. import_answers_hold takes this mutex in the
      // handler itself, and a slow recheck under the lock would hold it up.
      std::lock_guard lock(state->held_mutex);
      held = std::exchange(state->held, std::nullopt);
      keep_held(*state);
    }
    if (!held) return std::nullopt;
    TakenHeldImport out{.newest_at_top = held->newest_at_top, .files = {}};
    // A changed file stays in the answer, marked by its recheck, so the order and number of files
    // match what was held.
    for (const HeldFile& f : held->files) out.files.push_back(held_import_file_recheck(f));
    return out;
  });
}

asio::awaitable<platform::Answer> cmd_read_file_text(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(path, read_arg<std::string>("read_file_text", "path", call.payload));
  // The whole file: this command sets no size limit of its own.
  QUILLORY_RUN(ctx, [path = std::move(*path)](AppState&) { return user_text_file_read(path, std::nullopt); });
}

}  // namespace quillory::desktop
