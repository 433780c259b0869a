// The bridge's main loop: lines from the client, replies to it. Work that
// waits on the program's socket (a tool call) runs on a few threads of its
// own, so the lines after it are read and answered meanwhile: reading never
// waits on the program, so a ping gets its reply at once however many calls
// wait, and replies may come out of order, as JSON-RPC allows. Calls beyond
// the threads wait in a queue, their time running from their arrival; a
// call that finds the queue full is answered at once that too many are
// waiting. At the end of the input the calls already read are finished and
// answered, then the loop returns; it returns at once when the output fails
// (the client is gone).
//
//   McpSession session(caller);
//   serve_lines(STDIN_FILENO, STDOUT_FILENO, session);
//
// Blocking; runs on the calling thread and the threads it starts.
#pragma once

#include <cstddef>

#include "desktop/mcp/mcp_session.h"

namespace quillory::desktop {

// A line may hold a request as large as the socket takes, with room for the
// JSON-RPC envelope and for escapes.
inline constexpr std::size_t kBridgeLineCap = 8u << 20;

// How many tool calls wait on the socket at once, and how many more may
// queue behind them.
inline constexpr std::size_t kBridgeCallThreads = 4;
inline constexpr std::size_t kBridgeQueuedCalls = 64;

void serve_lines(int in_fd, int out_fd, McpSession& session, std::size_t line_cap = kBridgeLineCap);

}  // namespace quillory::desktop
