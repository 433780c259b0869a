// Sealing, reading and locking: vault_note, vault_notes, note_create_vaulted,
// unvault_note, vault_relabel, vault_suggest_label, vault_reveal, vault_copy,
// search_vault and vault_lock.
#include "core/crypto/secret_bytes.h"
#include "core/search/vault/vault_search.h"
#include "core/notes/note_accessors.h"
#include "core/vault/labels/vault_label_suggest.h"
#include "core/vault/vault_batch.h"
#include "core/vault/vault_open.h"
#include "core/vault/vault_sealing.h"
#include "desktop/app/vault_session_frame.h"
#include "desktop/clipboard/clipboard_secret.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/app/todays_backup.h"
#include "desktop/commands/vault/vault_commands.h"
#include "desktop/payloads/answers/search_answers.h"
#include "desktop/payloads/answers/vault_answers.h"
#include "desktop/payloads/args/note_args.h"
#include "desktop/payloads/args/search_args.h"

namespace quillory::desktop {

namespace {

const AreaList kVaultNotes{Area::vault, Area::notes};
// Sealing names the backups too, because the same write refreshes today's backup. Unsealing and
// relabelling leave the backup alone and use the shorter list.
const AreaList kVaultNotesBackups{Area::vault, Area::notes, Area::backups};

// Counts scrub_failed as a seal that went through, so the backup is refreshed after that error as
// well. Any other error skips the refresh.
bool committed(const auto& r) { return r || r.error().code() == ErrorCode::scrub_failed; }

// Takes the string by reference, so the wipe reaches the text vault_session_read holds and not a
// copy of it.
void wipe_text(std::string& text) { secret_wipe(text); }

// The revealed text as the answer's JSON string; the text is wiped, and so
// is the answer once the shell has sent it.
platform::Answer reveal_answer(Answer<std::string>&& r) {
  // A failure carries no text to protect, so its error is moved into an Answer<void> and takes the
  // ordinary path to the page.
  if (!r) return answer_of(Answer<void>(std::unexpected(std::move(r.error()))));
  SecretText json = vault_reveal_answer(std::move(*r));
  return platform::Answer::of_secret_value(std::string(json.view()));
}

}  // namespace

// Seals one note and refreshes today's backup inside the same session write, on the same Store. A
// failed refresh does not fail the command: the note is sealed by then, and the page learns of it
// from the flag in SealResult.
asio::awaitable<platform::Answer> cmd_vault_note(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("vault_note", "noteId", call.payload));
  QUILLORY_ARG(label, read_arg<std::string>("vault_note", "label", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), label = std::move(*label)](AppState& app) -> Answer<SealResult> {
    // Lives outside the write because the inner lambda can return only the seal's own result. If
    // the seal ends in an error, scrub_failed included, that error is answered and the flag is
    // dropped.
    bool backup_failed = false;
    QUILLORY_TRY_ASSIGN(
        auto note, vault_session_write(app, kVaultNotesBackups, [&](const Store& s, const VaultSession& session) {
          auto sealed = vault_seal_note(s, session, id, label);
          if (committed(sealed)) backup_failed = vault_refresh_today_backup(s);
          return sealed;
        }));
    return SealResult{std::move(note), backup_failed};
  });
}

// Seals the whole list in one session write and refreshes the backup once after it, so five ids
// cost one refresh and not five. The answer holds the count vault_seal_notes returned, not the
// notes.
asio::awaitable<platform::Answer> cmd_vault_notes(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ids, ipc_arg_string_list("vault_notes", "ids", call.payload));
  QUILLORY_RUN(ctx, [ids = std::move(*ids)](AppState& app) -> Answer<SealBatchResult> {
    bool backup_failed = false;
    QUILLORY_TRY_ASSIGN(
        auto count, vault_session_write(app, kVaultNotesBackups, [&](const Store& s, const VaultSession& session) {
          auto sealed = vault_seal_notes(s, session, ids);
          if (committed(sealed)) backup_failed = vault_refresh_today_backup(s);
          return sealed;
        }));
    return SealBatchResult{count, backup_failed};
  });
}

// Only reads the arguments; the session and the write are left to state_note_create_vaulted, which
// gets the app itself rather than a Store.
asio::awaitable<platform::Answer> cmd_note_create_vaulted(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("note_create_vaulted", "stackId", call.payload));
  QUILLORY_ARG(note, ipc_arg_new_note("note_create_vaulted", call.payload));
  QUILLORY_RUN(ctx, [stack_id = std::move(*stack_id), note = std::move(*note)](AppState& app) {
    return state_note_create_vaulted(app, stack_id, note);
  });
}

// Puts a note back in the open under a session write. The answer pairs the note with
// pictures_dropped, so the page can tell the user when pictures did not come back with it.
asio::awaitable<platform::Answer> cmd_unvault_note(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("unvault_note", "noteId", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) -> Answer<UnvaultResult> {
    QUILLORY_TRY_ASSIGN(
        auto out, vault_session_write(app, kVaultNotes, [&](const Store& s, const VaultSession& session) {
          return vault_unseal_note(s, session, id);
        }));
    return UnvaultResult{std::move(out.note), out.pictures_dropped};
  });
}

asio::awaitable<platform::Answer> cmd_vault_relabel(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("vault_relabel", "noteId", call.payload));
  QUILLORY_ARG(label, read_arg<std::string>("vault_relabel", "label", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), label = std::move(*label)](AppState& app) {
    return vault_session_write(app, kVaultNotes, [&](const Store& s, const VaultSession& session) {
      return vault_relabel_note(s, session, id, label);
    });
  });
}

// Needs no session, since it reads a note that is not sealed yet, and so it works while the Vault
// is locked. It only proposes a label and stores nothing.
asio::awaitable<platform::Answer> cmd_vault_suggest_label(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("vault_suggest_label", "noteId", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    return app_read(app, [&](const Store& s) -> Result<std::string> {
      QUILLORY_TRY_ASSIGN(auto note, store_note_get(s, id));
      // A sealed note has no body, and the next line dereferences it, so this check must come
      // first.
      if (!note.body) return std::unexpected(CoreError(ErrorCode::already_vaulted));
      return vault_label_suggest(note.body->plain_text, note.created_at);
    });
  });
}

// Runs its body by hand instead of through QUILLORY_RUN, because the result has to pass through
// reveal_answer, which wipes the text and marks the answer as secret.
asio::awaitable<platform::Answer> cmd_vault_reveal(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("vault_reveal", "noteId", call.payload));
  auto body = [id = std::move(*id), app = ctx.app()]() -> Answer<std::string> {
    // Without QUILLORY_RUN the body must test the pointer itself before it dereferences it.
    if (!app) return std::unexpected(no_store_error());
    return vault_session_read(
        *app, [&](const Store& s, const VaultSession& session) { return vault_reveal_text(s, session, id); },
        wipe_text);
  };
  auto work = command_guard(ctx.runtime(), std::move(body));
  auto revealed = co_await std::move(work);
  co_return reveal_answer(std::move(revealed));
}

// Copies a note's text, or only its secret part, to the clipboard without sending it to the page:
// the answer is void. The session is extended first, then used for both the read and the copy.
asio::awaitable<platform::Answer> cmd_vault_copy(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("vault_copy", "noteId", call.payload));
  QUILLORY_ARG(secret_only, read_arg<bool>("vault_copy", "secretOnly", call.payload));
  auto app_ptr = ctx.app();
  auto clipboard = ctx.clipboard();
  QUILLORY_RUN(ctx, [id = std::move(*id), secret_only = *secret_only, app_ptr, clipboard](AppState& app) -> Answer<void> {
    // Taken before the decryption, so the clipboard code gets the time the command began its work
    // and not the time the text was ready.
    const Timestamp now = time_now_ms();
    QUILLORY_TRY_ASSIGN(auto session, state_vault_session_extended(app));
    auto text = app_read(app, [&](const Store& s) {
      return secret_only ? vault_secret_of(s, *session, id) : vault_reveal_text(s, *session, id);
    });
    // Comes before the early return, so a failed read is handed over too; the result of the copy
    // gets the same treatment below.
    vault_lock_on_expiry(app, session, text);
    if (!text) return std::unexpected(text.error());
    // Set up once the text is known to exist and before the next check, so the text is wiped on
    // every later way out: no clipboard, a failed copy or success.
    WipeOnExit wipe(*text);
    if (!clipboard) return std::unexpected(command_error_new("clipboard", "Quillory could not use the clipboard."));
    auto copied = clipboard_copy_secret(app, *clipboard, *session, *text, now);
    vault_lock_on_expiry(app, session, copied);
    // Started only after a copy that worked, since otherwise there is nothing of ours to clear. It
    // gets the pointers and not the AppState reference, as the task can outlast this command.
    if (copied) clipboard_clear_task_start(app_ptr, clipboard);
    return copied;
  });
}

// Searches sealed notes under a session. Here the result is a list of hits, so the cleaning
// callback empties the list instead of wiping one string.
asio::awaitable<platform::Answer> cmd_search_vault(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(query, ipc_arg_search_query("search_vault", call.payload));
  QUILLORY_RUN(ctx, [query = std::move(*query)](AppState& app) {
    return vault_session_read(
        app, [&](const Store& s, const VaultSession& session) { return store_search_vault(s, session, query); },
        [](std::vector<SearchHit>& hits) { hits.clear(); });
  });
}

// Answers success whether or not a session was open, so locking twice is no error. The reason
// tells the page this was the user's act, unlike the "tray" of a closing window.
asio::awaitable<platform::Answer> cmd_vault_lock(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [](AppState& app) -> Answer<void> {
    vault_lock(app, LockReason::manual);
    return {};
  });
}

}  // namespace quillory::desktop
