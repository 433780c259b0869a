// quillory-mcp: the bridge Claude starts to reach Quillory. It speaks the
// Model Context Protocol on standard input and output and turns each tool
// call into one request on the running program's Claude socket.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "desktop/mcp/bridge_options.h"
#include "desktop/mcp/line_reader.h"
#include "desktop/mcp/mcp_session.h"
#include "desktop/mcp/socket_call.h"

namespace {

using namespace quillory::desktop;

// A line may hold a request as large as the socket takes, with room for the
// JSON-RPC envelope and for escapes.
constexpr std::size_t kLineCap = 8u << 20;

bool write_line(std::string text) {
  text.push_back('\n');
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto options = bridge_options_parse(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (!options) {
    std::fprintf(stderr, "%s\n%.*s\n", options.error().c_str(), static_cast<int>(kBridgeUsage.size()), kBridgeUsage.data());
    return 2;
  }
  const auto data_dir = bridge_data_dir(*options);
  const auto socket = data_dir ? claude_socket_path(*data_dir) : std::filesystem::path();
  McpSession session([&socket](std::string_view tool, const nlohmann::json& args) {
    return socket_call(socket, tool, args);
  });
  LineReader in(STDIN_FILENO, kLineCap);
  for (Line line = in.next(); line.kind != LineKind::end; line = in.next()) {
    std::optional<std::string> reply;
    if (line.kind == LineKind::too_long) {
      reply = McpSession::answer_too_long();
    } else {
      try {
        reply = session.answer_line(line.text);
      } catch (const std::exception&) {
        // A fault of ours on this message; the session goes on.
        reply = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error"}})";
      }
    }
    if (reply && !write_line(std::move(*reply))) return 0;  // the client is gone
  }
  return 0;
}
