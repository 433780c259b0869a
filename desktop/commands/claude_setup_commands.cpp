// The Claude set-up commands: hand the Claude Desktop extension bundle to the
// desktop, answer the command line that registers the bridge with Claude
// Code, and tell when Claude last asked something.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/time/time.h"
#include "desktop/app/claude_last_request.h"
#include "desktop/commands/claude_setup.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/login_item/login_item.h"
#include "desktop/platform/file_handover.h"

namespace quillory::desktop {

namespace fs = std::filesystem;

// Checks the bundle before the handover, so a missing bundle is reported as such even when there
// is no handover. The three later failures (no handover, failed open, failed reveal) share one
// refusal.
Answer<std::string> claude_extension_open(const fs::path& bundle, platform::FileHandover* handover) {
  std::error_code ec;
  // The error_code overload does not throw: a path whose status cannot be read tests false and is
  // refused as missing. Symbolic links are followed.
  if (!fs::is_regular_file(bundle, ec)) {
    return std::unexpected(
        command_error_new("claude_desktop_missing", "Couldn\u2019t find the extension. Reinstall Quillory, then try again."));
  }
  const auto unopened = [] {
    return std::unexpected(command_error_new("claude_desktop_unopened", "Couldn\u2019t open the extension. Try again."));
  };
  if (handover == nullptr) return unopened();
  if (handover->has_program_for(bundle)) {
    // A result that tests true is the failure here, and the same holds for reveal below.
    if (handover->open_file(bundle)) return unopened();
    return std::string("opened");
  }
  if (handover->reveal(fs::absolute(bundle, ec))) return unopened();
  return std::string("shown");
}

// For /opt/q/quillory the text ends in -- '/opt/q/quillory-mcp' --app '/opt/q/quillory'. The
// bridge's path is derived, not checked for existence.
std::string claude_code_command_text(const fs::path& executable) {
  const auto quoted = [](const std::string& text) {
    std::string out = "'";
    // Inside POSIX single quotes only the quote itself is special, so it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  const auto bridge = executable.parent_path() / kClaudeBridgeName;
  return "claude mcp add --scope user quillory -- " + quoted(bridge.string()) + " --app " +
         quoted(executable.string());
}

asio::awaitable<platform::Answer> cmd_claude_desktop_add(CommandContext& ctx, Call&) {
  // The lambda owns its share of the handover, because the body may outlast the awaiting task. A
  // null one is passed on and answered as claude_desktop_unopened.
  QUILLORY_RUN(ctx, [handover = ctx.handle()->state<platform::FileHandover>()](AppState&) -> Answer<std::string> {
    const auto executable = running_executable();
    if (!executable) return std::unexpected(internal_error());
    return claude_extension_open(executable->parent_path() / kClaudeBundleName, handover.get());
  });
}

asio::awaitable<platform::Answer> cmd_claude_code_command(CommandContext&, Call&) {
  // Quick enough for the handler itself: no file is looked at.
  const auto executable = running_executable();
  if (!executable) co_return answer_of(Answer<void>(std::unexpected(internal_error())));
  co_return answer_of(Answer<std::string>(claude_code_command_text(*executable)));
}

asio::awaitable<platform::Answer> cmd_claude_last_asked(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) -> Answer<std::optional<std::string>> {
    const auto asked = state_claude_last_request(app);
    // No recorded request is a successful empty answer, not an error.
    if (!asked) return std::optional<std::string>();
    return std::optional<std::string>(time_format_stamp(*asked));
  });
}

}  // namespace quillory::desktop
