// Pictures through the program against the store and the file system alone,
// in the same run:
//   - attachment_add of a 5 MB PNG through the command path (the headless
//     shell's invoke with the raw body, the exact-name match, the hop to the
//     blocking pool under the command guard, the accessor with the store
//     slot, the answer's JSON) vs attachment_add_accessor called directly
//     with the same bytes (target: at most 1.3x). Each iteration adds new
//     bytes (a counter in the picture), so both sides hash, check and write
//     a new 5 MB file; the files are removed between iterations, untimed;
//   - serving a 5 MB picture through the attachment scheme's answer (the
//     request's checks, state_attachment_resolve under the store slot's read
//     lock, the whole file read) vs open, fstat and read(2) of the same file
//     into a buffer of its size (target: at most 1.3x).
// The ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/attachments/attachment_transactions.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_state.h"
#include "desktop/app/attachment_scheme.h"
#include "desktop/app/event_sink.h"
#include "desktop/commands/command_table.h"
#include "desktop/platform/headless/headless_shell.h"
#include "core/store/test_store.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;
namespace fs = std::filesystem;

constexpr std::size_t kPictureBytes = 5 * 1024 * 1024;

std::string picture(std::uint64_t counter) {
  std::string b(kPictureBytes, '\0');
  std::memcpy(b.data(), "\x89PNG\r\n\x1a\n", 8);
  for (std::size_t i = 16; i < b.size(); ++i) b[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::memcpy(b.data() + 8, &counter, sizeof counter);
  return b;
}

struct Pictures {
  TempDir dir;
  Runtime runtime{2, 4};
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppState> app;
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>(runtime);
  std::uint64_t counter = 1;
  std::string served_hash;

  Pictures() {
    app = app_state_new(runtime, dir.path() / "Quillory" / "quillory.db", std::make_shared<EventSink>(shell),
                        MachineIdentity{});
    ctx->set_app(app);
    shell->set_handler(make_invoke_handler(ctx));
    auto added = shell->invoke_raw("main", "attachment_add", picture(0));
    if (added.kind != platform::Answer::Kind::value) {
      std::fprintf(stderr, "setup: %s\n", added.text.c_str());
      std::abort();
    }
    served_hash = added.text.substr(added.text.find("\"hash\":\"") + 8, 64);
  }
  ~Pictures() { runtime.stop(); }

  fs::path file_of(const std::string& hash) const {
    return dir.path() / "Quillory" / "attachments" / hash.substr(0, 2) / hash;
  }

  template <class F>
  auto blocking(F f) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto fut = task.get_future();
    asio::post(runtime.pool(), [&task] { task(); });
    return fut.get();
  }
};

Pictures& pictures() {
  static Pictures p;
  return p;
}

void BM_AddCommand(benchmark::State& state) {
  auto& p = pictures();
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = picture(p.counter++);
    state.ResumeTiming();
    auto a = p.shell->invoke_raw("main", "attachment_add", std::move(bytes));
    state.PauseTiming();
    if (a.kind != platform::Answer::Kind::value) state.SkipWithError("attachment_add failed");
    fs::remove(p.file_of(a.text.substr(a.text.find("\"hash\":\"") + 8, 64)));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddCommand)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AddAccessor(benchmark::State& state) {
  auto& p = pictures();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = picture(p.counter++);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    state.ResumeTiming();
    auto added = p.blocking([&] { return app_quiet_write(*p.app, {}, [&](const Store& s) { return attachment_add_accessor(s, bytes); }); });
    state.PauseTiming();
    if (!added) state.SkipWithError("attachment_add_accessor failed");
    else fs::remove(p.file_of(added->hash));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddAccessor)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ServeScheme(benchmark::State& state) {
  auto& p = pictures();
  const platform::SchemeRequest request{"GET", "attachment://localhost/" + p.served_hash, std::nullopt};
  for (auto _ : state) {
    auto answer = p.blocking([&] { return attachment_scheme_answer(p.app.get(), request); });
    if (answer.status != 200 || answer.body.size() != kPictureBytes) state.SkipWithError("not served");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_ServeScheme)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ServeRead(benchmark::State& state) {
  auto& p = pictures();
  const fs::path file = p.file_of(p.served_hash);
  for (auto _ : state) {
    auto bytes = p.blocking([&] {
      std::vector<std::uint8_t> out;
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < out.size()) {
          const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
      }
      if (fd >= 0) ::close(fd);
      return out;
    });
    if (bytes.size() != kPictureBytes) state.SkipWithError("not read");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ServeRead)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("attachment_add 5 MB: command path vs accessor", "BM_AddCommand/iterations:20/real_time",
                  "BM_AddAccessor/iterations:20/real_time", 1.3);
    r.print_ratio("5 MB picture: scheme answer vs read(2)", "BM_ServeScheme/real_time", "BM_ServeRead/real_time", 1.3);
  });
}
