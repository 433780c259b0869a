#include "desktop/mcp/bridge_loop.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/mcp/line_reader.h"

namespace quillory::desktop {

namespace {

// Whole lines to the client, one writer at a time; false once it is gone.
class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}

  bool write(std::string text) {
    text.push_back('\n');
    const std::lock_guard lock(mutex_);
    if (gone_) return false;
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        gone_ = true;
        return false;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool gone() {
    const std::lock_guard lock(mutex_);
    return gone_;
  }

 private:
  int fd_;
  std::mutex mutex_;
  bool gone_ = false;
};

// A few threads that run queued jobs in order of posting; finish() runs what
// is queued, then joins them. The queue holds at most kBridgeQueuedCalls.
class CallThreads {
 public:
  explicit CallThreads(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
  }
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;
  ~CallThreads() { finish(); }

  // False, the job not taken, when the queue is full: the caller answers
  // for it rather than wait, so the lines behind it are still read.
  [[nodiscard]] bool post(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    if (queue_.size() >= kBridgeQueuedCalls) return false;
    queue_.push_back(std::move(job));
    work_.notify_one();
    return true;
  }

  void finish() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::function<void()>> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

const char* const kInternalError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error"}})";

// The work's reply (none: cancelled); a fault of ours on it is the internal
// error.
std::optional<std::string> run_reply(const std::function<std::optional<std::string>(CallTurn)>& job, CallTurn turn) {
  try {
    return job(turn);
  } catch (const std::exception&) {
    return kInternalError;
  }
}

}  // namespace

void serve_lines(int in_fd, int out_fd, McpSession& session, std::size_t line_cap) {
  LineWriter out(out_fd);
  CallThreads calls(kBridgeCallThreads);
  LineReader in(in_fd, line_cap);
  for (Line line = in.next(); line.kind != LineKind::end && !out.gone(); line = in.next()) {
    if (line.kind == LineKind::too_long) {
      out.write(McpSession::answer_too_long());
      continue;
    }
    LineReply reply;
    try {
      reply = session.take_line(line.text);
    } catch (const std::exception&) {
      // A fault of ours on this message; the session goes on.
      reply = {.now = kInternalError};
    }
    if (reply.later) {
      const bool queued = calls.post([&out, job = reply.later] {
        if (auto text = run_reply(job, CallTurn::ask)) out.write(std::move(*text));
      });
      if (!queued) {
        if (auto text = run_reply(reply.later, CallTurn::busy)) out.write(std::move(*text));
      }
    } else if (reply.now) {
      out.write(std::move(*reply.now));
    }
  }
  calls.finish();
}

}  // namespace quillory::desktop
