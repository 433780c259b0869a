// One call on a fake of the program's socket: a program that takes the
// request and never answers costs the call its time-out and no more; one
// that hangs up is a failure; an answer is read; no socket is no program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/io/unique_fd.h"
#include "desktop/mcp/socket_call.h"
#include "desktop/pipe/wire/pipe_wire.h"

namespace quillory::desktop {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

enum class Program { stalls, hangs_up, answers };

// A socket that takes one request, reads it whole, then does as told; a
// stalled one holds the connection until the fake goes.
class FakeProgram {
 public:
  // The socket is bound and listening before the thread starts, so a test can connect as soon as
  // the constructor returns, even if the thread has not reached accept yet. The thread starts in
  // the body, when the mutex, the condition and the flag it uses are already built.
  FakeProgram(const std::filesystem::path& path, Program how) : listener_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the field holds leaves the last byte of the zeroed struct as the
    // terminator.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_.get(), 1), 0);
    thread_ = std::thread([this, how] { serve(how); });
  }
  // Sets the flag under the mutex, wakes a stalled serve and joins it before the members it uses
  // are destroyed. The join also waits for the accept, so each fake needs one caller that
  // connects.
  ~FakeProgram() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ending_changed_.notify_all();
    thread_.join();
  }

 private:
  void serve(Program how) {
    UniqueFd c(::accept(listener_.get(), nullptr, nullptr));
    std::uint8_t prefix[kPipeLengthBytes];
    // MSG_WAITALL holds out for the whole prefix; a caller that closes early gives a short count
    // and ends the serving. The prefix then sizes the buffer for the rest of the frame.
    if (::recv(c.get(), prefix, sizeof prefix, MSG_WAITALL) != sizeof prefix) return;
    std::vector<std::uint8_t> request(pipe_frame_length(std::span<const std::uint8_t, kPipeLengthBytes>(prefix)));
    if (::recv(c.get(), request.data(), request.size(), MSG_WAITALL) != static_cast<ssize_t>(request.size())) return;
    if (how == Program::answers) {
      const auto frame = pipe_frame(R"({"ok":{"hidden":2,"stacks":[]}})");
      ::send(c.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    // Waiting here keeps the connection open and silent. The other two cases fall through and
    // close it, which for hangs_up means an end of stream with no answer frame.
    if (how == Program::stalls) {
      std::unique_lock lock(mutex_);
      // The predicate covers a destructor that set the flag before this wait began; the
      // notification alone would be missed.
      ending_changed_.wait(lock, [this] { return ending_; });
    }
  }

  UniqueFd listener_;
  std::mutex mutex_;
  std::condition_variable ending_changed_;
  bool ending_ = false;
  std::thread thread_;
};

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillory-mcp-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(SocketCall, AStalledProgramTimesOutAndOthersAreToldApart) {
  struct Case {
    Program how;
    SocketOutcome outcome;
  };
  for (const Case c : {Case{Program::stalls, SocketOutcome::timed_out}, Case{Program::hangs_up, SocketOutcome::failed},
                       Case{Program::answers, SocketOutcome::answered}}) {
    // Declared before the fake, so the folder is removed only after the fake has joined its
    // thread.
    TempDir dir;
    const auto socket = dir.path / "quillory.sock";
    FakeProgram program(socket, c.how);
    // Taken before the deadline is worked out, so a call that lasts until its deadline measures at
    // least 200 ms.
    const auto began = std::chrono::steady_clock::now();
    const SocketAnswer a = socket_call(socket, "list_stacks", json::object(), SocketClock::now() + 200ms);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(a.outcome, c.outcome) << static_cast<int>(c.how);
    if (c.how == Program::stalls) {
      EXPECT_GE(took, 200ms);
      EXPECT_LT(took, 5s) << "the time-out bounds the wait";
    }
    if (c.how == Program::answers) {
      EXPECT_EQ(a.value, json::parse(R"({"hidden":2,"stacks":[]})"));
      // The fake's listener is still open here, so timed_out comes from the deadline, 1 ms in the
      // past, and not from an absent socket.
      EXPECT_EQ(socket_call(socket, "list_stacks", json::object(), SocketClock::now() - 1ms).outcome,
                SocketOutcome::timed_out)
          << "a call whose time ran out while it waited its turn is not sent";
    }
  }

  TempDir empty;
  EXPECT_EQ(socket_call(empty.path / "quillory.sock", "list_stacks", json::object(), SocketClock::now() + 200ms).outcome,
            SocketOutcome::not_running);
}

}  // namespace
}  // namespace quillory::desktop
