// The command table and the invoke handler.
//
//   auto ctx = std::make_shared<CommandContext>(runtime);
//   shell.set_handler(make_invoke_handler(ctx));
//
// The handler looks at the command name only: an exact, case-sensitive match
// of the whole name (no trimming, no prefix), found by binary search over a
// sorted static table without allocating. `app_version` is answered at once
// on the calling thread; every other command starts as its own task on the
// async runtime and the handler returns true without waiting. A name that is
// not in the table returns false and the shell answers its not-found text.
//
// The started task reads the invoke's JSON text into a payload and wipes the
// text at once (it may hold a passphrase); an unreadable text rejects the call
// with a plain text. No argument text is ever logged.
//
// Threads: the handler may be called from any thread; it takes no lock.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "desktop/commands/kit/command_context.h"
#include "desktop/platform/shell.h"

namespace quillory::desktop {

inline constexpr std::string_view kAppVersion = "0.1.0";

struct CommandEntry {
  std::string_view name;
  CommandHandler handler;  // null only for app_version
};

// Sorted by name.
[[nodiscard]] std::span<const CommandEntry> command_table();
[[nodiscard]] const CommandEntry* command_find(std::string_view name);

[[nodiscard]] platform::InvokeHandler make_invoke_handler(std::shared_ptr<CommandContext> ctx);

}  // namespace quillory::desktop
