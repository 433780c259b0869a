/*
 * Asks the kernel who this process and a socket's peer run as, turning failures into error text.
 */
#include "desktop/pipe/identity/process_identity.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillory {

ProcessTokenFacts own_process_token_facts() { return {geteuid(), getegid(), getpid()}; }

std::expected<ProcessTokenFacts, std::string> peer_token_facts(int socket_fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  // The call rewrites len to the bytes it filled in; a shorter result would leave zeros, and uid 0
  // is root.
  if (len != sizeof cred) return std::unexpected(std::string("the peer's credentials are incomplete"));
  return ProcessTokenFacts{cred.uid, cred.gid, cred.pid};
}

}  // namespace quillory
