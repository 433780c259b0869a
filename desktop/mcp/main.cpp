// quillory-mcp: the bridge Claude starts to reach Quillory. It speaks the
// Model Context Protocol on standard input and output and turns each tool
// call into one request on the running program's Claude socket.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "desktop/mcp/bridge_loop.h"
#include "desktop/mcp/bridge_options.h"
#include "desktop/mcp/mcp_session.h"
#include "desktop/mcp/socket_call.h"

using namespace quillory::desktop;

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto options = bridge_options_parse(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (!options) {
    std::fprintf(stderr, "%s\n%.*s\n", options.error().c_str(), static_cast<int>(kBridgeUsage.size()), kBridgeUsage.data());
    return 2;
  }
  if (options->help || options->version) {
    const std::string_view text = options->help ? kBridgeHelp : bridge_version_line();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
  }
  const auto data_dir = bridge_data_dir(*options);
  const auto socket = data_dir ? claude_socket_path(*data_dir) : std::filesystem::path();
  const auto timeout = socket_call_timeout();
  McpSession session([&socket, timeout](std::string_view tool, const nlohmann::json& args, SocketClock::time_point asked) {
    return socket_call(socket, tool, args, asked + timeout);
  });
  serve_lines(STDIN_FILENO, STDOUT_FILENO, session);
  return 0;
}
