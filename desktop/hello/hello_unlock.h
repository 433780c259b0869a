// The work of the Hello commands and the clean-up of stale credentials.
//
//   auto window = hello_parent_window(host, call.window);       // before any work
//   HelloBackend backend(host->native, *window);
//   auto expiry = hello_open_vault(app, backend, minutes);      // then vault_spawn_reseal
//
// Each prompting operation takes hello_lock first (hello_busy when held). An
// unlock reads the lock count before its slow work and installs its session
// only when no lock came in between (vault_locked otherwise, the new key
// wiped). Hello keys live in SecretBytes and are wiped on every path.
//
// Threads: the blocking pool; a prompt blocks its thread until the user
// answers. Log target quillory_desktop_lib::hello.
#pragma once

#include <optional>
#include <string>

#include "core/time/time.h"
#include "desktop/app/accessors.h"
#include "desktop/hello/hello_backend.h"
#include "desktop/payloads/answers/vault_answers.h"
#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

// The calling window's native handle: only the shown main window may prompt
// (hello_window otherwise, also when the window cannot be asked or no host is
// set); a window without a native handle is internal.
[[nodiscard]] Answer<const void*> hello_parent_window(const HelloHost* host, std::string_view label);

// {supported, enabled}: the record's row is read first (its error is the
// answer); only then is the component asked.
[[nodiscard]] Answer<HelloStatus> hello_status(AppState& app, const HelloBackend& backend);

// hello_enable: the passphrase opens a new session, a new credential signs a
// fresh challenge, the session is installed and the record stored; the stale
// credentials and then the previous credential are removed. Answers null or
// the notice that the previous credential stayed (it then goes on the stale
// list).
[[nodiscard]] Answer<std::optional<std::string>> hello_turn_on(AppState& app, const HelloBackend& backend,
                                                               SecretText passphrase);
// hello_disable: null, or the damaged-record notice; null when no record is
// stored at all.
[[nodiscard]] Answer<std::optional<std::string>> hello_turn_off(AppState& app, const HelloBackend& backend);
// hello_unlock: the expiry of the installed session.
[[nodiscard]] Answer<Timestamp> hello_open_vault(AppState& app, const HelloBackend& backend, std::uint32_t minutes);

// Deletes the credentials listed as stale and forgets those deleted. The
// caller holds hello_lock. Failures are logged, never answered.
void hello_forget_stale(AppState& app, const HelloBackend& backend);

// The launch work's clean-up: hello_forget_stale under hello_lock, skipped
// when another Hello operation holds the lock (or it is poisoned).
void hello_launch_clean_up(AppState& app, const HelloBackend& backend);

}  // namespace quillory::desktop
