// A Vault secret on the clipboard, and its clearing a minute later.
//
//   auto copied = clipboard_copy_secret(app, clipboard, *session, text, now);
//   if (copied) clipboard_clear_task_start(app_ptr, clipboard_ptr);
//
// The copy records {due = now + 60 s, SHA-256 of the text} in AppState's
// clipboard slot (a newer copy replaces it, the old hash zeroed). A clearing
// step empties the clipboard only when it still holds exactly that text; a
// text copied afterwards, by any program, is never touched. A busy clipboard
// is tried again 2 seconds later, for 2 minutes of the steady clock from the
// first busy try (then the task ends with a warning and the record kept); at
// exit the clearing is tried for up to a second, ignoring the due time.
//
// Threads: the copy and the steps run on the blocking pool (or the exit path);
// all of them take the clipboard lock of AppState. The task is a coroutine on
// the async runtime that hands each step to the blocking pool.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/time/time.h"
#include "core/vault/vault_session.h"
#include "desktop/app/accessors.h"
#include "desktop/platform/shell.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogClipboard = "quillory_desktop_lib::clipboard";

// vault_locked when the session is no longer unlocked (the clipboard is not
// touched); {clipboard, "Quillory could not use the clipboard."} when writing
// failed. The pending record changes only on success.
[[nodiscard]] Answer<void> clipboard_copy_secret(AppState& app, platform::Clipboard& clipboard,
                                                 const VaultSession& session, std::string_view text, Timestamp now);

// One clearing attempt. With a time: nothing before the due time (answers
// due), busy answers the time + 2 s, or none once `steady_now` is 2 minutes
// past the first busy try (the record kept). With none (exit): tries at once;
// busy keeps the record and answers none. Answers none when the record is
// gone.
[[nodiscard]] std::optional<Timestamp> clipboard_clear_step(
    AppState& app, platform::Clipboard& clipboard, std::optional<Timestamp> now,
    std::chrono::steady_clock::time_point steady_now = std::chrono::steady_clock::now());

// Exit: exit-form steps every 50 ms for up to 1 second; then a warning.
void clipboard_clear_at_exit(AppState& app, platform::Clipboard& clipboard);

// Starts the clearing task: steps until one answers none, sleeping until the
// time it answered.
void clipboard_clear_task_start(const std::shared_ptr<AppState>& app,
                                const std::shared_ptr<platform::Clipboard>& clipboard);

// Whether the SHA-256 of `text` is `hash` (the computed hash is zeroed).
[[nodiscard]] bool clipboard_text_matches(std::span<const std::uint8_t, 32> hash, std::string_view text);

}  // namespace quillory::desktop
