/*
 * Checks peer lookup against real descriptors: a socket pair for success, a pipe end and an
 * invalid number for failure.
 */
#include "desktop/pipe/identity/process_identity.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillory {
namespace {

TEST(PeerTokenFacts, BothEndsOfALocalSocketPairAreThisProcess) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const auto own = own_process_token_facts();
  // This process created both ends, so the kernel recorded its own ids for each, whichever end is
  // asked.
  for (int fd : fds) {
    auto peer = peer_token_facts(fd);
    ASSERT_TRUE(peer) << peer.error();
    EXPECT_EQ(peer->user, own.user);
    EXPECT_EQ(peer->group, own.group);
    EXPECT_EQ(peer->process, getpid());
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(PeerTokenFacts, ADescriptorThatIsNoSocketHasNoPeer) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_FALSE(peer_token_facts(p[0]));
  close(p[0]);
  close(p[1]);
  EXPECT_FALSE(peer_token_facts(-1));
}

}  // namespace
}  // namespace quillory
