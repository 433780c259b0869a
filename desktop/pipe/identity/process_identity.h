// Who a process runs as: the user of this process, and the user of the
// process at the other end of a connected local (Unix domain) socket, as the
// kernel recorded it when the connection was made (SO_PEERCRED). The Claude
// socket serves only clients whose user is ours.
//
//   auto peer = peer_token_facts(fd);
//   if (!peer || peer->user != own_process_token_facts().user) close(fd);
//
// Plain system calls; any thread.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace quillory {

struct ProcessTokenFacts {
  uid_t user = 0;   // effective user id
  gid_t group = 0;  // effective group id
  pid_t process = 0;  // the peer's process id; ours for our own facts
};

[[nodiscard]] ProcessTokenFacts own_process_token_facts();

// The facts of the peer of a connected Unix domain socket; the system's error
// text when the socket has none (not a Unix socket, not connected).
[[nodiscard]] std::expected<ProcessTokenFacts, std::string> peer_token_facts(int socket_fd);

}  // namespace quillory
