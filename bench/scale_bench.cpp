// Writes that must not grow with the size of the store: a body update, a tag
// change and a 200-note bulk add-tag, each in a store of 100,000 notes against
// the same operation in a store of 1,000 notes (target: at most 1.5x each).
// Both stores are filled once per run through the store's own note insert in
// one transaction, with about 1 KB of text and a hashtag per note. The ratios
// are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/notes/bulk/note_bulk.h"
#include "core/notes/note_accessors.h"
#include "core/notes/note_create.h"
#include "core/notes/note_tags.h"
#include "core/store/store.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HSCALESTACK0000000000000";
constexpr int kSmall = 1'000;
constexpr int kLarge = 100'000;
constexpr int kBulkNotes = 200;

[[noreturn]] void die(const char* what, const CoreError& e) {
  std::fprintf(stderr, "%s: %s\n", what, e.display().c_str());
  std::exit(1);
}

struct ScaleStore {
  TempDir dir;
  std::optional<Store> store;
  std::vector<std::string> ids;
  int round = 0;

  explicit ScaleStore(int notes)
      : store(quillory::bench::open_store_with_stack(dir.path() / "scale" / "quillory.db", kStack)) {
    ids.reserve(static_cast<std::size_t>(notes));
    const TagResolver tags = tag_resolver_ensure_by_name();
    auto filled = store_write(*store, [&](Connection& c) -> Status {
      for (int i = 0; i < notes; ++i) {
        NewNote note;
        note.html = quillory::bench::note_html(i);
        note.hashtags = true;
        auto made = store_note_insert(c, store->device_id(), kStack, note, tags);
        if (!made) return fail(std::move(made.error()));
        ids.push_back(made->id);
      }
      return {};
    });
    if (!filled) die("fill", filled.error());
  }

  // Notes spread over the whole store, a different one each call.
  const std::string& next_note() {
    const std::size_t step = ids.size() / 97 + 1;
    return ids[(static_cast<std::size_t>(round++) * step) % ids.size()];
  }
};

ScaleStore& store_of(int notes) {
  static std::map<int, std::unique_ptr<ScaleStore>> stores;
  auto& s = stores[notes];
  if (!s) s = std::make_unique<ScaleStore>(notes);
  return *s;
}

void BM_BodyUpdate(benchmark::State& state) {
  ScaleStore& s = store_of(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    NotePatch patch;
    patch.html = quillory::bench::note_html(1'000'000 + n++);
    auto updated = note_update_accessor(*s.store, s.next_note(), patch);
    if (!updated) {
      state.SkipWithError(("update failed: " + updated.error().display()).c_str());
      break;
    }
  }
}
BENCHMARK(BM_BodyUpdate)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

void BM_TagChange(benchmark::State& state) {
  ScaleStore& s = store_of(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    const std::vector<std::string> names{"planning", "round" + std::to_string(n++ % 3)};
    if (!note_set_tags_accessor(*s.store, s.next_note(), names)) state.SkipWithError("set tags failed");
  }
}
BENCHMARK(BM_TagChange)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

void BM_BulkAddTag(benchmark::State& state) {
  ScaleStore& s = store_of(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    std::vector<std::string> chosen;
    chosen.reserve(kBulkNotes);
    for (int i = 0; i < kBulkNotes; ++i) chosen.push_back(s.next_note());
    // A tag none of them carries yet, so every note really changes.
    NoteBulkAction action = NoteBulkAddTags{{"bulk" + std::to_string(n++)}};
    auto done = store_note_bulk(*s.store, chosen, action);
    if (!done) state.SkipWithError("bulk add-tag failed");
  }
}
BENCHMARK(BM_BulkAddTag)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    const std::string small = "/" + std::to_string(kSmall);
    const std::string large = "/" + std::to_string(kLarge);
    for (const char* name : {"BM_BodyUpdate", "BM_TagChange", "BM_BulkAddTag"}) {
      const std::string what = std::string(name + 3) + " at 100,000 notes vs at 1,000";
      reporter.print_ratio(what.c_str(), name + large, name + small, 1.5);
    }
  });
}
