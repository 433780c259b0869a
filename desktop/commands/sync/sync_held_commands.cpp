// sync_waiting, sync_held, sync_answer_deletes and sync_answer_held: what a
// sync pass left for the user to decide, and the user's answers.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/store/stacks/stack_rows.h"
#include "core/sync/cycle/held_answers.h"
#include "desktop/app/todays_backup.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/sync/sync_commands.h"
#include "desktop/logging/log.h"
#include "desktop/payloads/answers/sync_answers.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kLogSyncCommands = "quillory_desktop_lib::commands::sync";

// The drive travels as its index in the message's one-byte value: 0 for Drive::drive, 1 for
// Drive::onedrive.
SyncMessage answered(Drive d) { return {SyncMessageKind::answered, static_cast<std::uint8_t>(drive_index(d))}; }

// Every stack that syncs, archived ones too, with its drive.
Answer<std::unordered_map<std::string, Drive>> state_syncing_stacks(AppState& app) {
  auto stacks = app_read(app, [](const Store& s) { return store_stack_list(s, true); });
  if (!stacks) return std::unexpected(stacks.error());
  std::unordered_map<std::string, Drive> out;
  for (const auto& stack : *stacks) {
    // A stack whose sync setting names no drive stays out of the map, and its waiting record is
    // then left out of the sync_waiting answer.
    if (auto d = drive_of_sync(stack.sync)) out.emplace(stack.id, *d);
  }
  return out;
}

// The drive the held note's stack syncs to (none: it does not sync);
// `not_found` when the note is not held.
Answer<std::optional<Drive>> state_held_drive(AppState& app, const std::string& note_id) {
  // The held row and its stack are read in one app_read call. Two different kinds of "nothing"
  // come back: an error when the note is not held, and an empty optional when it is held but its
  // stack has no drive.
  return app_read(app, [&](const Store& s) -> Result<std::optional<Drive>> {
    QUILLORY_TRY_ASSIGN(auto held, sync_held_list_read(s));
    const auto it = std::ranges::find(held, note_id, &HeldEdit::note_id);
    if (it == held.end()) return fail(CoreError::not_found());
    QUILLORY_TRY_ASSIGN(auto stack, store_stack_get(s, it->stack_id));
    return drive_of_sync(stack.sync);
  });
}

// Applies the answer; it stands even when only its tidy-up failed. Today's
// backup is taken again so it no longer holds the note's earlier form.
Answer<HeldAnswerResult> state_sync_answer_held(AppState& app, const VaultSession* session,
                                                const std::string& note_id, HeldChoice choice) {
  // One answer can touch the note, its tags, the vault, today's backup and the waiting list, so
  // all five areas are announced together.
  const AreaList areas{Area::notes, Area::tags, Area::vault, Area::backups, Area::sync};
  return app_write(app, areas, [&](const Store& s) -> Result<HeldAnswerResult> {
    auto applied = sync_held_answer(s, session, note_id, choice);
    // scrub_failed is the one error that does not end the write: the answer has been applied by
    // then, and returning an error would report it as refused. Every other error leaves here,
    // before the backup is touched.
    const bool tidy_later = !applied && applied.error().code() == ErrorCode::scrub_failed;
    if (!applied && !tidy_later) return fail(std::move(applied.error()));
    HeldAnswerResult out;
    // The outcome is only reported to the page; a backup that could not be refreshed does not turn
    // the answer into a failure.
    out.backup_not_refreshed = vault_refresh_today_backup(s);
    if (tidy_later) {
      log_warn(kLogSyncCommands, "a held edit's answer stands; its tidy-up waits for the next lock");
      out.tidy_later = true;
    }
    return out;
  });
}

}  // namespace

asio::awaitable<platform::Answer> cmd_sync_waiting(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [worker = ctx.handle()->state<SyncWorker>()](AppState& app) -> Answer<std::vector<WaitingRow>> {
    if (!worker) return std::unexpected(internal_error());
    auto syncing = state_syncing_stacks(app);
    if (!syncing) return std::unexpected(syncing.error());
    // The map decides which records count: one for a stack that is missing from it, or that now
    // syncs to another drive, gives no row.
    return status_waiting_rows(worker->shared->status, *syncing);
  });
}

asio::awaitable<platform::Answer> cmd_sync_held(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [](AppState& app) -> Answer<std::vector<HeldNoteRow>> {
    auto held = app_read(app, [](const Store& s) { return sync_held_list_read(s); });
    if (!held) return std::unexpected(held.error());
    std::vector<HeldNoteRow> rows;
    rows.reserve(held->size());
    for (auto& edit : *held) {
      std::optional<std::string> sealed_by;
      // A hold without a seal stamp keeps the label empty, so the page can tell the two apart.
      if (edit.sealed_by) sealed_by = device_label_text(*edit.sealed_by);
      rows.push_back({std::move(edit.note_id), std::move(edit.stack_id), std::move(edit.title), std::move(sealed_by),
                      edit.copy});
    }
    return rows;
  });
}

// `asked` repeats the question number that sync_waiting gave out. It ties the answer to the
// question the user saw, so an answer with a stale number is refused rather than applied to
// another set of notes.
asio::awaitable<platform::Answer> cmd_sync_answer_deletes(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("sync_answer_deletes", "stackId", call.payload));
  QUILLORY_ARG(keep, read_arg<bool>("sync_answer_deletes", "keep", call.payload));
  QUILLORY_ARG(asked, read_arg<std::uint32_t>("sync_answer_deletes", "asked", call.payload));
  QUILLORY_RUN(ctx, [worker = ctx.handle()->state<SyncWorker>(), stack_id = std::move(*stack_id), keep = *keep,
                     asked = *asked](AppState& app) -> Answer<void> {
    if (!worker) return std::unexpected(internal_error());
    auto stack = app_read(app, [&](const Store& s) { return store_stack_get(s, stack_id); });
    if (!stack) return std::unexpected(stack.error());
    const auto d = drive_of_sync(stack->sync);
    // Several cases share not_found: the stack has no drive, its record belongs to another drive,
    // it holds no question, or the number differs. The drive test comes first because *d may only
    // be read once d is set.
    if (!d || !status_answer_deletes(worker->shared->status, stack_id, *d, asked, keep)) {
      return std::unexpected(command_error_from_core(CoreError::not_found()));
    }
    // The answer was recorded in the worker's shared status, not through app_write, so the change
    // has to be announced by hand. The worker is told last, when the answer is already there to be
    // read.
    emit_data_changed(app, {Area::sync});
    sync_worker_send(*worker, answered(*d));
    return {};
  });
}

asio::awaitable<platform::Answer> cmd_sync_answer_held(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(note_id, read_arg<std::string>("sync_answer_held", "noteId", call.payload));
  QUILLORY_ARG(choice, read_arg<HeldChoice>("sync_answer_held", "answer", call.payload));
  QUILLORY_RUN(ctx, [worker = ctx.handle()->state<SyncWorker>(), note_id = std::move(*note_id),
                     choice = *choice](AppState& app) -> Answer<HeldAnswerResult> {
    if (!worker) return std::unexpected(internal_error());
    // Looked up before the answer is applied: answering removes the held row, and this lookup
    // would then end in not_found.
    auto drive = state_held_drive(app, note_id);
    if (!drive) return std::unexpected(drive.error());
    // Holds the session alive while the raw pointer below is in use. It stays null for the choices
    // other than seal_here, which therefore work with the vault locked.
    std::shared_ptr<const VaultSession> session;
    if (choice == HeldChoice::seal_here) {
      auto unlocked = state_vault_session_extended(app);
      if (!unlocked) return std::unexpected(unlocked.error());
      session = std::move(*unlocked);
    }
    auto result = state_sync_answer_held(app, session.get(), note_id, choice);
    // Placed before the result check so that it also sees a failed answer.
    if (session) vault_lock_on_expiry(app, session, result);
    if (!result) return result;
    // The first level was checked above; the second is empty when the stack does not sync, and
    // then there is no drive to report to the worker.
    if (*drive) sync_worker_send(*worker, answered(**drive));
    return result;
  });
}

}  // namespace quillory::desktop
