// sync_connect, sync_connect_cancel, sync_disconnect and sync_accounts.
#include "desktop/commands/accounts/account_commands.h"

#include <future>
#include <memory>
#include <string>

#include "core/store/stacks/stack_drive.h"
#include "desktop/accounts/account_status.h"
#include "desktop/accounts/accounts.h"
#include "desktop/accounts/oauth/oauth_sign_in.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/logging/log.h"
#include "desktop/payloads/answers/sync_answers.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/platform/opener.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

namespace {

// How long the sign-in waits for the shell to say whether the browser opened. No answer by then
// counts as not opened.
constexpr std::chrono::seconds kOpenerWait{30};

// This and the two name helpers treat every value but Drive::drive as OneDrive, so a further drive
// needs a case in all three.
DriveProvider provider_of(Drive d) { return d == Drive::drive ? DriveProvider::google_drive : DriveProvider::onedrive; }
std::string provider_name(Drive d) { return d == Drive::drive ? "Google Drive" : "OneDrive"; }
std::string platform_name(Drive d) { return d == Drive::drive ? "Google" : "Microsoft"; }

// Wraps the error as a failed Answer<void>, so that early exits of the commands go through the
// same answer_of conversion.
platform::Answer error_answer(const CommandError& e) { return answer_of(Answer<void>(std::unexpected(e))); }

// The browser's sign-in worked, but without a running keyring there is
// nowhere to keep it: no connection check would help.
CommandError no_keyring_error(Drive d) {
  return command_error_new("sign_in_no_keyring", "Quillory couldn't keep your " + provider_name(d) +
                                                     " sign-in: no system keyring is running. Start your desktop's "
                                                     "keyring, then press Connect\u2026 to try again.");
}

// The warning of a sign-in that could not be kept, by why.
std::string not_kept_line(Drive d, Accounts::Kept outcome) {
  switch (outcome) {
    case Accounts::Kept::too_large:
      return provider_name(d) + ": the sign-in is larger than the system keyring holds";
    case Accounts::Kept::no_keyring:
      return provider_name(d) + ": keeping the sign-in failed, as no system keyring is running";
    // sync_connect filters out kept and superseded before it asks for a line, so neither is worded
    // as a failure in the log.
    default:
      return provider_name(d) + ": keeping the sign-in failed";
  }
}

// Turns the reason a sign-in ended into the code and text the user gets. The failed case breaks
// out to the general message at the end, which sync_connect also uses when the keyring refused the
// sign-in for a reason other than a missing keyring.
CommandError sign_in_error(SignInError kind, Drive d) {
  switch (kind) {
    case SignInError::refused:
      return command_error_new("sign_in_refused", "Sign-in was cancelled in the browser.");
    case SignInError::timed_out:
      return command_error_new("sign_in_timed_out", "Sign-in timed out. Press Connect\u2026 to try again.");
    case SignInError::not_kept:
      return command_error_new("sign_in_not_kept", platform_name(d) +
                                                       " didn't let Quillory stay signed in. Press Connect\u2026 to "
                                                       "try again.");
    case SignInError::failed:
      break;
  }
  return command_error_new("sign_in_failed",
                           "Couldn't connect to " + provider_name(d) + ". Check your connection and try again.");
}

// `body` (AppState& -> Answer<T>) on the pool under the command guard;
// `no_store` without AppState.
template <class F>
asio::awaitable<std::invoke_result_t<F&, AppState&>> with_app_value(CommandContext& ctx, F body) {
  using R = std::invoke_result_t<F&, AppState&>;
  // The closure owns the AppState pointer and the body, so neither depends on the caller's
  // variables while the work waits for the pool.
  auto guarded = [app = ctx.app(), body = std::move(body)]() mutable -> R {
    if (!app) return std::unexpected(no_store_error());
    return body(*app);
  };
  auto work = command_guard(ctx.runtime(), std::move(guarded));
  co_return co_await std::move(work);
}

// The store's device id, read on the pool under the command guard.
asio::awaitable<Answer<std::string>> device_id_of(CommandContext& ctx) {
  auto work = with_app_value(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) -> Result<std::string> { return s.device_id(); });
  });
  co_return co_await std::move(work);
}

// The shell's opener as the sign-in's blocking callable.
BrowserOpener browser_opener(std::shared_ptr<platform::Opener> opener) {
  // Blocks its thread until the shell calls back, so it must not run on a thread the callback
  // needs: the wait would then run out. A missing opener or a refused URL answers false at once,
  // and the URL never reaches the shell.
  return [opener = std::move(opener)](const std::string& url) {
    if (!opener || platform::opener_url_refusal(url)) return false;
    // Shared with the callback, because the shell may answer after the wait has run out and this
    // function has returned. The late set_value then still has a promise to write to.
    auto done = std::make_shared<std::promise<bool>>();
    auto started = done->get_future();
    opener->open_url("main", url, [done](std::optional<std::string> failure) { done->set_value(!failure); });
    // The future is read only once it is ready, as get would otherwise block past the limit.
    return started.wait_for(kOpenerWait) == std::future_status::ready && started.get();
  };
}

// Ends the registration of one sign-in however its command ends.
struct SignInRegistration {
  std::shared_ptr<Accounts> accounts;
  std::shared_ptr<AppState> app;
  DriveProvider provider;
  std::uint64_t id;
  ~SignInRegistration() {
    accounts->sign_ins().release(provider, id);
    if (app) emit_data_changed(*app, {Area::accounts});
  }
};

}  // namespace

asio::awaitable<platform::Answer> cmd_sync_accounts(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [accounts = ctx.handle()->state<Accounts>()](AppState& app) -> Answer<std::vector<AccountEntry>> {
    if (!accounts) return std::unexpected(internal_error());
    // The statuses are looked up for this device id, so a store that can't give it fails the
    // command instead of answering an empty list.
    auto id = app_read(app, [](const Store& s) -> Result<std::string> { return s.device_id(); });
    if (!id) return std::unexpected(id.error());
    return account_statuses(*accounts, *id);
  });
}

asio::awaitable<platform::Answer> cmd_sync_connect_cancel(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(drive, read_arg<Drive>("sync_connect_cancel", "drive", call.payload));
  auto accounts = ctx.handle()->state<Accounts>();
  if (!accounts) co_return error_answer(internal_error());
  // Signals and returns without waiting. The sync_connect under way sees the flag, keeps nothing
  // and ends its own registration. The answer is null whether or not a sign-in was running.
  accounts->sign_ins().cancel(provider_of(*drive));
  co_return platform::Answer::of_value("null");
}

// Runs one sign-in from start to end: register it, read the device id, go through the browser,
// keep the result in the keyring, then tell the sync worker. A cancel is checked after each long
// wait and wins over whatever that wait brought, success or error.
asio::awaitable<platform::Answer> cmd_sync_connect(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(drive, read_arg<Drive>("sync_connect", "drive", call.payload));
  const Drive d = *drive;
  const DriveProvider dp = provider_of(d);
  auto accounts = ctx.handle()->state<Accounts>();
  if (!accounts) co_return error_answer(internal_error());
  // A reference into accounts, and its address goes into the sign-in request below. The shared
  // pointer in this frame keeps it valid across the awaits.
  const OAuthProvider& provider = accounts->provider(dp);
  // Checked before begin, so a build without a client neither registers a sign-in nor announces a
  // change.
  if (!provider.client.client_id) {
    const std::string key = d == Drive::drive ? "googleClientId" : "microsoftClientId";
    co_return error_answer(command_error_new(
        "no_client", "This build has no " + provider_name(d) + " client. Set \"" + key +
                         "\" in services.json in the Quillory data folder."));
  }
  auto app = ctx.app();
  auto begun = accounts->sign_ins().begin(dp);
  const std::uint64_t id = begun.first;
  std::shared_ptr<const SignInCancel> cancel = std::move(begun.second);
  if (app) emit_data_changed(*app, {Area::accounts});
  // From here on every way out releases the sign-in. It is optional so that it can be ended early,
  // before the worker is told.
  std::optional<SignInRegistration> registration(std::in_place, accounts, app, dp, id);
  auto cancelled = [cancel] { return cancel->is_set(); };

  auto device = co_await device_id_of(ctx);
  // A cancel that came while the id was read wins over the read's answer:
  // the run ends cancelled, like one cancelled at the browser.
  const bool cancelled_early = cancelled();
  if (!cancelled_early && !device) co_return error_answer(device.error());
  bool kept = false;
  std::optional<CommandError> failure;
  if (!cancelled_early) {
    SignInRequest request{.timeout = accounts->sign_in_timeout(),
                          .provider = &provider,
                          .opener = browser_opener(ctx.handle()->state<platform::Opener>()),
                          .cancelled = cancelled,
                          .limits = {},
                          .http_timeout = std::chrono::milliseconds(20'000)};
    auto sign_in = oauth_sign_in(ctx.runtime(), std::move(request));
    auto signed_in = co_await std::move(sign_in);
    // Asked before the result is looked at, so a sign-in that failed because it was cancelled
    // doesn't show the user an error.
    if (cancelled()) {
      // A cancel, a disconnect or a newer sign-in ended this one: nothing is kept.
    } else if (!signed_in) {
      failure = sign_in_error(signed_in.error(), d);
    } else {
      SavedAccount saved{.account = signed_in->account, .refresh = SecretText(signed_in->refresh_token.view())};
      // Captures this frame's locals by reference. That holds because the work is awaited inside
      // this block, while saved, signed_in and device still exist.
      auto keep = run_blocking(ctx.runtime(), [&] {
        return accounts->keep_sign_in(dp, *device, saved, signed_in->access_token, signed_in->expires_in,
                                      [&] { return accounts->sign_ins().current(dp, id); });
      });
      const Accounts::Kept outcome = co_await std::move(keep);
      if (outcome == Accounts::Kept::kept) {
        // Superseded falls through both branches: it is neither kept nor a failure, and ends like
        // a cancel.
        kept = true;
      } else if (outcome != Accounts::Kept::superseded) {
        log_warn(kLogAccounts, not_kept_line(d, outcome));
        // A missing keyring gets its own text, as checking the connection wouldn't help. A sign-in
        // that is too large gets the general message, and the log line above tells the two apart.
        failure = outcome == Accounts::Kept::no_keyring ? no_keyring_error(d) : sign_in_error(SignInError::failed, d);
      }
    }
  }
  // Ended here and not at the end of the scope, so the sign-in no longer counts as running when
  // the sync status changes and the worker hears of it.
  registration.reset();
  auto worker = ctx.handle()->state<SyncWorker>();
  // The order of the conditions matters: the status is noted only for a kept sign-in, and also
  // without AppState, which is needed just for the event.
  if (kept && worker && worker_note_sign_in(worker->shared->status, d) && app) {
    emit_data_changed(*app, {Area::sync});
  }
  if (failure) co_return error_answer(*failure);
  if (worker) sync_worker_send(*worker, {SyncMessageKind::connected, static_cast<std::uint8_t>(drive_index(d))});
  co_return platform::Answer::of_value("null");
}

// The order makes a failure halfway repeatable: stacks are turned off first and the sign-in
// deleted last. If the store write fails the sign-in stays, and if the delete fails the stacks are
// already off and a second Disconnect tries the delete again.
asio::awaitable<platform::Answer> cmd_sync_disconnect(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(drive, read_arg<Drive>("sync_disconnect", "drive", call.payload));
  const Drive d = *drive;
  const DriveProvider dp = provider_of(d);
  auto accounts = ctx.handle()->state<Accounts>();
  if (!accounts) co_return error_answer(internal_error());
  // Read before anything is changed, so a store that can't answer leaves the running sign-in, the
  // stacks and the keyring as they were.
  auto device = co_await device_id_of(ctx);
  if (!device) co_return error_answer(device.error());
  // Comes before the delete, so that a sign-in still open in the browser ends as cancelled.
  accounts->sign_ins().cancel(dp);
  auto app = ctx.app();
  if (app) app->sync_interrupt->store(true);
  auto off = with_app_value(ctx, [d](AppState& a) {
    return app_write(a, {Area::stacks}, [d](const Store& s) { return stacks_turn_off_drive(s, stack_sync_of(d)); });
  });
  auto turned_off = co_await std::move(off);
  if (!turned_off) co_return error_answer(turned_off.error());
  auto remove = run_blocking(ctx.runtime(), [&] { return accounts->sign_out(dp, *device); });
  bool removed = false;
  try {
    // An exception takes the same path as a false answer, so the accounts event and the
    // sign_out_incomplete answer still go out.
    removed = co_await std::move(remove);
  } catch (...) {
    removed = false;  // a failed task counts as a failed delete
  }
  // Sent after a failed delete too, since the cancel above may have changed what the accounts
  // show.
  if (app) emit_data_changed(*app, {Area::accounts});
  if (!removed) {
    log_warn(kLogAccounts, provider_name(d) + ": deleting the sign-in failed");
    co_return error_answer(command_error_new(
        "sign_out_incomplete", provider_name(d) +
                                   "'s stacks stopped syncing here, but Quillory couldn't remove its sign-in from "
                                   "your system keyring. Press Disconnect to try again."));
  }
  auto worker = ctx.handle()->state<SyncWorker>();
  // The drive's status is forgotten even without AppState. The event goes out only if
  // status_forget_drive answers true.
  if (worker && status_forget_drive(worker->shared->status, d) && app) emit_data_changed(*app, {Area::sync});
  co_return platform::Answer::of_value("null");
}

}  // namespace quillory::desktop
