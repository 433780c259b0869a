// The bridge quillory-mcp: a tools/call of list_stacks through the bridge
// (a JSON-RPC line in on its standard input, the result line out) against the
// same request straight on the Claude socket; then the bridge's resident
// memory at rest, after its handshake and a few calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/claude_socket_store.h"
#include "bench/ratio_reporter.h"
#include "desktop/pipe/pipe_test_client.h"

extern char** environ;

namespace {

using namespace quillory;
using namespace quillory::desktop;

const std::string kRequest = R"({"version":1,"tool":"list_stacks","args":{}})";
const std::string kCall =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_stacks","arguments":{}}})";

// A program as a client starts the bridge: its standard input and output are
// pipes, one line in and one line out per exchange.
class Bridge {
 public:
  Bridge(const std::filesystem::path& data_dir, const std::filesystem::path& runtime)
      : Bridge({QUILLORY_MCP, "--data-dir", data_dir.string()}, runtime) {}
  Bridge(std::vector<std::string> args, const std::filesystem::path& runtime) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) env.emplace_back(*e);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge() {
    ::close(to_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(from_);
  }

  std::string ask(const std::string& line) {
    const std::string framed = line + "\n";
    if (::write(to_, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) return {};
    for (;;) {
      if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string reply = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return reply;
      }
      char chunk[65536];
      const auto n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return {};
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Resident memory in kB, from the kernel's account of the process.
  long resident_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
};

struct Fixture : quillory::bench::ClaudeSocketStore {
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<Bridge> echo;  // cat: a process hop that does nothing else

  Fixture() {
    bridge = std::make_unique<Bridge>(data_dir, run);
    echo = std::make_unique<Bridge>(std::vector<std::string>{"/bin/cat"}, run);
    const auto hello = bridge->ask(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
    if (hello.find("\"protocolVersion\"") == std::string::npos) std::abort();
    if (bridge->ask(kCall).find("\"stacks\"") == std::string::npos) std::abort();
  }
  ~Fixture() {
    bridge.reset();
    echo.reset();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BridgeListStacks(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto reply = f.bridge->ask(kCall);
    if (reply.find("\"structuredContent\"") == std::string::npos) state.SkipWithError("no result");
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_BridgeListStacks)->Unit(benchmark::kMicrosecond);

void BM_SocketListStacks(benchmark::State& state) {
  quillory::bench::ask_each_iteration(state, fixture().server->socket_path(), kRequest);
}
BENCHMARK(BM_SocketListStacks)->Unit(benchmark::kMicrosecond);

// The floor of any bridge: the same socket request plus one line through a
// process that only copies it back (the hop a bridge cannot avoid).
void BM_SocketAfterOneHop(benchmark::State& state) {
  auto& f = fixture();
  const auto socket = f.server->socket_path();
  for (auto _ : state) {
    auto echoed = f.echo->ask(kCall);
    if (echoed.size() != kCall.size()) state.SkipWithError("cat lost the line");
    PipeTestClient client(socket);
    auto answer = client.ask(kRequest);
    if (!answer) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SocketAfterOneHop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("list_stacks through the bridge vs straight on the socket", "BM_BridgeListStacks",
                  "BM_SocketListStacks", 1.3);
    r.print_ratio("floor: one process hop added to the socket call", "BM_SocketAfterOneHop", "BM_SocketListStacks",
                  1.3);
  });
  if (rc != 0) return rc;
  // At rest: the bridge waits on its input after the calls above.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long kb = fixture().bridge->resident_kb();
  std::printf("%-52s %7.1f MB  (target < 10 MB: %s)\n", "the bridge at rest, resident memory", kb / 1024.0,
              kb >= 0 && kb < 10 * 1024 ? "met" : "MISSED");
  return 0;
}
