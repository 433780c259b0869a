// One note given 1,000 and 10,000 tag names by note_set_tags (each name new,
// so each also makes its tag), in one write transaction, as the page's tag
// editor and a pulled note's tag list write them. The time per name at
// 10,000 against that at 1,000 is printed after the table (target: at most
// 1.3x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include "core/notes/note_accessors.h"
#include "core/notes/note_tags.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HBENCHSTACK0000000000000";
constexpr int kRounds = 2;

struct TagsFixture {
  TempDir dir;
  std::optional<Store> store;
  TagsFixture() : store(quillory::bench::open_store_with_stack(dir.path() / "tags" / "quillory.db", kStack)) {}
};
TagsFixture& fixture() {
  static TagsFixture f;
  return f;
}

void BM_NoteSetTags(benchmark::State& state) {
  TagsFixture& f = fixture();
  const int count = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NewNote note;
    note.html = quillory::bench::note_html(round);
    auto created = note_create_accessor(*f.store, kStack, note);
    if (!created) std::abort();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      names.push_back("tag" + std::to_string(count) + "r" + std::to_string(round) + "n" + std::to_string(i));
    }
    ++round;
    state.ResumeTiming();
    auto tagged = note_set_tags_accessor(*f.store, created->id, names);
    if (!tagged || tagged->tags.size() != names.size()) state.SkipWithError("note_set_tags failed");
  }
}
BENCHMARK(BM_NoteSetTags)->Arg(1'000)->Arg(10'000)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    const std::string iterations = "/iterations:" + std::to_string(kRounds);
    reporter.print_per_item("note_set_tags: per name at 10,000 vs at 1,000", "BM_NoteSetTags/1000" + iterations, 1'000,
                            "BM_NoteSetTags/10000" + iterations, 10'000, 1.3);
  });
}
