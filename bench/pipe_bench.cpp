// Claude's socket: list_stacks through the socket (connect, frame, dispatch,
// answer) against its floor, the tool's core operation plus a bare Asio
// Unix-socket echo of the same request and answer bytes, and against that
// echo with the one hop to the blocking pool that every request takes; then a load run: 64
// clients asking for 10 s while 500 idle connections send nothing.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "bench/claude_socket_store.h"
#include "bench/ratio_reporter.h"
#include "core/claude/tools/claude_reading.h"
#include "core/settings/general_settings.h"
#include "desktop/app/accessors.h"
#include "desktop/pipe/pipe_server.h"
#include "desktop/pipe/pipe_test_client.h"
#include "desktop/runtime/runtime.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;
using asio::local::stream_protocol;

const std::string kRequest = R"({"version":1,"tool":"list_stacks"})";

struct Fixture : quillory::bench::ClaudeSocketStore {
  std::shared_ptr<PipeServer> empty;  // the same socket machinery, a handler that does nothing
  std::vector<std::uint8_t> answer_frame;  // what the socket answers, for the echo
  // The bare echo: reads one frame, writes the answer's bytes back.
  asio::io_context echo_io;
  std::unique_ptr<stream_protocol::acceptor> echo;
  std::thread echo_thread;
  std::filesystem::path echo_path;
  // The same echo with the one hop the socket's rules require: the request
  // runs on the blocking pool (here the switch read and the core operation),
  // and the answer is written from there.
  std::unique_ptr<stream_protocol::acceptor> hop_echo;
  std::filesystem::path hop_echo_path;

  Fixture() {
    PipeTestClient c(server->socket_path());
    auto answer = c.ask(kRequest);
    if (!answer) std::abort();
    answer_frame = pipe_frame(*answer);
    const auto fixed = nlohmann::json::parse(*answer)["ok"];
    empty = pipe_listen(runtime, dir.path() / "other", [fixed](std::span<const std::uint8_t>) { return PipeReply::of(fixed); },
                        PipeSettings{.runtime_dir = run});
    if (!empty) std::abort();

    echo_path = run / "echo.sock";
    echo = std::make_unique<stream_protocol::acceptor>(echo_io, stream_protocol::endpoint(echo_path.string()));
    asio::co_spawn(echo_io, echo_loop(*echo, false), asio::detached);
    hop_echo_path = run / "hop-echo.sock";
    hop_echo = std::make_unique<stream_protocol::acceptor>(echo_io, stream_protocol::endpoint(hop_echo_path.string()));
    asio::co_spawn(echo_io, echo_loop(*hop_echo, true), asio::detached);
    echo_thread = std::thread([this] { echo_io.run(); });
  }
  ~Fixture() {
    echo_io.stop();
    echo_thread.join();
    empty.reset();
  }

  asio::awaitable<void> echo_loop(stream_protocol::acceptor& acceptor, bool hop) {
    for (;;) {
      std::error_code ec;
      stream_protocol::socket s(echo_io);
      auto accept = acceptor.async_accept(s, asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(accept);
      if (ec) co_return;
      std::array<std::uint8_t, 4> prefix{};
      auto r1 = asio::async_read(s, asio::buffer(prefix), asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(r1);
      std::vector<std::uint8_t> payload(pipe_frame_length(prefix));
      auto r2 = asio::async_read(s, asio::buffer(payload), asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(r2);
      if (hop) {
        auto work = run_blocking_and_stay(runtime, [this] {
          auto on = app_read(*app, [](const Store& st) { return general_settings_get(st); });
          benchmark::DoNotOptimize(on);
          auto stacks = app_read(*app, [](const Store& st) { return claude_list_stacks(st); });
          benchmark::DoNotOptimize(stacks);
          return 0;
        });
        co_await std::move(work);
      }
      auto w = asio::async_write(s, asio::buffer(answer_frame), asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(w);
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SocketListStacks(benchmark::State& state) {
  quillory::bench::ask_each_iteration(state, fixture().server->socket_path(), kRequest);
}
BENCHMARK(BM_SocketListStacks)->Unit(benchmark::kMicrosecond);

// Where the time goes: the socket's own path (accept, strand, the hop to the
// blocking pool and back, the frames) with a handler that answers at once.
void BM_SocketEmptyHandler(benchmark::State& state) {
  quillory::bench::ask_each_iteration(state, fixture().empty->socket_path(), kRequest);
}
BENCHMARK(BM_SocketEmptyHandler)->Unit(benchmark::kMicrosecond);

// The tool's core operation (after the connection switch when `with_switch`)
// and the bare echo of the same bytes.
void core_and_echo(benchmark::State& state, bool with_switch) {
  auto& f = fixture();
  for (auto _ : state) {
    if (with_switch) {
      auto on = app_read(*f.app, [](const Store& s) { return general_settings_get(s); });
      benchmark::DoNotOptimize(on);
    }
    auto stacks = app_read(*f.app, [](const Store& s) { return claude_list_stacks(s); });
    benchmark::DoNotOptimize(stacks);
    PipeTestClient c(f.echo_path);
    auto answer = c.ask(kRequest);
    if (!answer) state.SkipWithError("no echo");
    benchmark::DoNotOptimize(answer);
  }
}

void BM_CoreAndBareEcho(benchmark::State& state) { core_and_echo(state, false); }
BENCHMARK(BM_CoreAndBareEcho)->Unit(benchmark::kMicrosecond);

// The floor the socket's rules prescribe: every request also reads the
// Claude connection switch from the settings before the tool runs.
void BM_FloorSwitchCoreAndBareEcho(benchmark::State& state) { core_and_echo(state, true); }
BENCHMARK(BM_FloorSwitchCoreAndBareEcho)->Unit(benchmark::kMicrosecond);

// The floor with the pool hop: the same core work on the blocking pool
// between the echo's read and its write, the answer written from the pool.
void BM_FloorPoolHopEcho(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    PipeTestClient c(f.hop_echo_path);
    auto answer = c.ask(kRequest);
    if (!answer) state.SkipWithError("no echo");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_FloorPoolHopEcho)->Unit(benchmark::kMicrosecond);

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

void load_run() {
  auto& f = fixture();
  const auto fds_before = open_descriptors();
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  std::vector<std::unique_ptr<PipeTestClient>> idle;
  for (int i = 0; i < 500; ++i) idle.push_back(std::make_unique<PipeTestClient>(f.server->socket_path()));
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> asked{0}, answered{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 64; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        PipeTestClient c(f.server->socket_path());
        ++asked;
        if (c.ask(kRequest)) ++answered;
      }
    });
  }
  // When each idle connection is closed by the server, counted from the start.
  std::vector<double> closed_at(idle.size(), -1);
  std::size_t open = idle.size();
  while (Clock::now() - started < std::chrono::seconds(10) || open > 0) {
    if (Clock::now() - started > std::chrono::seconds(30)) break;
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < idle.size(); ++i) {
      if (closed_at[i] < 0) {
        fds.push_back({idle[i]->fd(), POLLIN, 0});
        which.push_back(i);
      }
    }
    if (Clock::now() - started >= std::chrono::seconds(10)) stop = true;
    ::poll(fds.data(), fds.size(), 20);
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      closed_at[which[k]] = std::chrono::duration<double>(Clock::now() - started).count();
      --open;
    }
  }
  stop = true;
  for (auto& w : workers) w.join();
  double first = 1e9, last = 0;
  for (double t : closed_at) {
    if (t < 0) continue;
    first = std::min(first, t);
    last = std::max(last, t);
  }
  idle.clear();
  for (int i = 0; i < 500 && f.server->active() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("load: %llu of %llu requests answered in %.1f s with 500 idle connections open\n",
              static_cast<unsigned long long>(answered.load()), static_cast<unsigned long long>(asked.load()),
              std::chrono::duration<double>(Clock::now() - started).count());
  std::printf("load: idle connections closed by the server after %.2f s (first) to %.2f s (last); %zu never\n", first,
              last, open);
  std::printf("load: open descriptors %zu before, %zu after\n", fds_before, open_descriptors());
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("list_stacks through the socket vs core + bare echo", "BM_SocketListStacks",
                  "BM_CoreAndBareEcho", 1.5);
    r.print_ratio("  floor: switch read + core + bare echo vs core + echo", "BM_FloorSwitchCoreAndBareEcho",
                  "BM_CoreAndBareEcho", 1.5);
    r.print_ratio("  the socket vs that floor", "BM_SocketListStacks", "BM_FloorSwitchCoreAndBareEcho", 1.5);
    r.print_ratio("  floor with the pool hop: echo, core on the pool", "BM_FloorPoolHopEcho", "BM_CoreAndBareEcho",
                  1.5);
    r.print_ratio("  the socket vs the floor with the pool hop", "BM_SocketListStacks", "BM_FloorPoolHopEcho", 1.5);
    r.print_ratio("  the socket with an empty handler vs the bare echo", "BM_SocketEmptyHandler", "BM_CoreAndBareEcho",
                  1.5);
  });
  if (rc == 0 && std::getenv("QUILLORY_BENCH_NO_LOAD") == nullptr) load_run();
  return rc;
}
