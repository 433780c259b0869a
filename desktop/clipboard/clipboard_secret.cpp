/*
 * Puts a secret on the clipboard and takes it off again after a delay. The copy and the clearing
 * steps meet in one record in AppState, guarded by the clipboard mutex: the copy writes it, a step
 * reads it and drops it once the clipboard has given a final answer. The background task and the
 * exit path both go through the same step, the task passing the current time and sleeping until
 * the time it gets back, the exit path passing none and polling. The task has to be started
 * separately after a successful copy.
 */
#include "desktop/clipboard/clipboard_secret.h"

#include <chrono>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "core/crypto/secret_bytes.h"
#include "core/crypto/sha256.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

constexpr auto kClearAfter = std::chrono::seconds(60);
constexpr auto kBusyRetry = std::chrono::seconds(2);
// How long from the first busy try a busy clipboard is tried again, on the
// steady clock. An owner that has not answered for this long is hung: the
// task stops asking it, and the record stays for paste to pop and the
// clearing at exit.
constexpr auto kBusyRetryFor = std::chrono::minutes(2);

// Zeroes the hash in place before the slot is emptied, as reset alone would leave its bytes in
// memory. An empty slot is fine. The caller holds the clipboard mutex.
void forget_record(std::optional<ClipboardClear>& slot) {
  if (slot) secret_wipe(slot->hash.data(), slot->hash.size());
  slot.reset();
}

// Holds both shared pointers for as long as it runs. It is not tied to one copy: with copies at 0
// s and 30 s, the first task wakes at 60 s, is told 90 s by the newer record and sleeps on.
asio::awaitable<void> clear_task(std::shared_ptr<AppState> app, std::shared_ptr<platform::Clipboard> clipboard) {
  for (;;) {
    auto step = run_blocking(app->runtime, [app, clipboard] {
      return clipboard_clear_step(*app, *clipboard, time_now_ms());
    });
    std::optional<Timestamp> next = co_await std::move(step);
    if (!next) co_return;
    // A due time already past, as after the PC slept, gives a zero wait instead of a negative one.
    const auto wait = std::max(*next - time_now_ms(), Timestamp::duration::zero());
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    auto sleep = timer.async_wait(asio::use_awaitable);
    co_await std::move(sleep);
  }
}

}  // namespace

bool clipboard_text_matches(std::span<const std::uint8_t, 32> hash, std::string_view text) {
  auto digest = sha256_digest(text);
  bool same = true;
  // No early exit: the loop compares all 32 bytes wherever the first difference is.
  for (std::size_t i = 0; i < digest.size(); ++i) same &= digest[i] == hash[i];
  secret_wipe(digest.data(), digest.size());
  return same;
}

Answer<void> clipboard_copy_secret(AppState& app, platform::Clipboard& clipboard, const VaultSession& session,
                                   std::string_view text, Timestamp now) {
  std::lock_guard lock(app.clipboard_mutex);
  if (!vault_is_unlocked(session)) return std::unexpected(command_error_from_core(CoreError(ErrorCode::vault_locked)));
  if (!clipboard.write_secret_text(text)) {
    return std::unexpected(command_error_new("clipboard", "Quillory could not use the clipboard."));
  }
  // Waits for the write to succeed. After a failed write the earlier secret may still be on the
  // clipboard, and its record is what gets it cleared.
  forget_record(app.clipboard_clear);
  app.clipboard_clear = ClipboardClear{std::chrono::floor<std::chrono::milliseconds>(now + kClearAfter),
                                       sha256_digest(text)};
  return {};
}

std::optional<Timestamp> clipboard_clear_step(AppState& app, platform::Clipboard& clipboard,
                                              std::optional<Timestamp> now,
                                              std::chrono::steady_clock::time_point steady_now) {
  std::lock_guard lock(app.clipboard_mutex);
  if (!app.clipboard_clear) return std::nullopt;
  if (now && *now < app.clipboard_clear->due) return app.clipboard_clear->due;
  std::array<std::uint8_t, 32> hash = app.clipboard_clear->hash;
  const auto outcome = clipboard.clear_if_same([&](std::string_view t) { return clipboard_text_matches(hash, t); });
  secret_wipe(hash.data(), hash.size());
  // Any answer but busy settles the matter, also when the clipboard held another text.
  if (outcome != platform::Clipboard::ClearOutcome::busy) {
    forget_record(app.clipboard_clear);
    return std::nullopt;
  }
  if (!now) return std::nullopt;
  auto& busy_since = app.clipboard_clear->busy_since;
  // Kept in the record, so a newer copy starts with a fresh window. With tries 2 s apart, the one
  // 120 s after the first is the last.
  if (!busy_since) busy_since = steady_now;
  if (steady_now - *busy_since >= kBusyRetryFor) {
    log_warn(kLogClipboard, "another program kept the clipboard busy for 2 minutes, so a copied secret may still be on it");
    return std::nullopt;
  }
  return *now + kBusyRetry;
}

void clipboard_clear_at_exit(AppState& app, platform::Clipboard& clipboard) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    (void)clipboard_clear_step(app, clipboard, std::nullopt);
    {
      // The step answers none both when done and when busy, so the record itself shows which it
      // was. The scope frees the mutex before the sleep.
      std::lock_guard lock(app.clipboard_mutex);
      if (!app.clipboard_clear) return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      log_warn(kLogClipboard, "another program still had the clipboard open at exit, so a copied secret may still be on it");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void clipboard_clear_task_start(const std::shared_ptr<AppState>& app,
                                const std::shared_ptr<platform::Clipboard>& clipboard) {
  if (!app || !clipboard) return;
  // An exception from a step ends the task and arrives here, where it is logged.
  asio::co_spawn(app->runtime.io(), clear_task(app, clipboard), [](std::exception_ptr failed) {
    if (failed) log_error(kLogBackground, "the clipboard clear panicked");
  });
}

}  // namespace quillory::desktop
