// The pull's apply figure: 10,000 note versions of another PC applied to a
// store one write transaction per note, as a pull applies them, against
// writing the same rows bare (the notes row, its body with its full-text
// rows, two tags and their links, the sync_note base) in one transaction per
// note with the texts prepared beforehand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include "bench/sync_ids.h"
#include "core/crypto/sha256.h"
#include "core/store/store.h"
#include "core/sync/cycle/pull_apply.h"
#include "core/sync/note_file.h"

namespace {

using namespace quillory;

using bench::at;
using bench::die;
using bench::kOther;
using bench::kStack;
using bench::note_id;
// The label printed by main spells this number out, so the two change together.
constexpr int kNotes = 10'000;

// The other PC's versions: a body of about 1 KB and two tags each.
const std::vector<NoteFile>& versions() {
  // Built once, on the first call. The benchmarks make that call before their loops, which keeps
  // the building out of the timed part.
  static const std::vector<NoteFile> files = [] {
    std::vector<NoteFile> out;
    for (int i = 0; i < kNotes; ++i) {
      // Every field of a note carries this one stamp, and the version vector holds the same moment
      // for the same device, so each note reads as a single edit by the other PC.
      const Stamp s{at(i), kOther};
      NoteFile v;
      v.id = note_id(i);
      v.author = kOther;
      v.vv = {{kOther, at(i)}};
      v.created_at = at(0);
      v.body = {s, SyncBody{bench::note_html(i)}, {}};
      v.stack = {s, kStack, {}};
      v.pin = {s, PinState{}, {}};
      v.color = {s, std::nullopt, {}};
      // Note 25 gets "planning" and "team 5". Over all notes that makes 21 tag names: one on every
      // note, and 20 on 500 notes each, so most tag writes meet a name that already exists.
      v.tags = {s, {"planning", "team " + std::to_string(i % 20)}, {}};
      v.lifecycle = {s, Lifecycle{}, {}};
      v.dates = {s, NoteDates{}, {}};
      v.kind = {s, std::nullopt, {}};
      v.show_more = {s, false, {}};
      out.push_back(std::move(v));
    }
    return out;
  }();
  return files;
}

// The store is declared after the folder, so it is destroyed first, while the folder it lives in
// is still there.
struct FreshStore {
  TempDir dir;
  std::optional<Store> store;
  FreshStore() { store.emplace(bench::open_store_with_stack(dir.path() / "quillory.db", kStack)); }
};

void BM_PullApply(benchmark::State& state) {
  const auto& files = versions();
  for (auto _ : state) {
    state.PauseTiming();
    // Held in an optional so that both opening and closing the store can be placed where the timer
    // is paused; only the apply is measured.
    std::optional<FreshStore> s(std::in_place);
    state.ResumeTiming();
    auto applied = sync_apply_note_batch(*s->store, kStack, files, false);
    // An apply that fails, or that comes back with records, must not pass for a timing.
    if (!applied || !applied->records.empty()) die("apply");
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
// One pass already covers all the notes. The fixed count also adds "/iterations:1" to the
// benchmark's name, which main uses to find it.
BENCHMARK(BM_PullApply)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rows as the apply leaves them, made beforehand.
struct BareRow {
  std::string id, html, plain, hash, base, tag_a, tag_b;
};

const std::vector<BareRow>& bare_rows() {
  static const std::vector<BareRow> rows = [] {
    std::vector<BareRow> out;
    for (const NoteFile& v : versions()) {
      const std::string& html = std::get<std::string>(v.body.value);
      std::string plain = html;  // the same length of text to index
      // Hashing the text and writing out the note file happen here, so the bare side is timed on
      // its inserts alone. The two tag indexes rely on versions() giving every note exactly two
      // tags.
      out.push_back({v.id, html, plain, sha256_hex(plain), sync_note_file_write(v), v.tags.value[0], v.tags.value[1]});
    }
    return out;
  }();
  return rows;
}

constexpr const char* kBodyStamp = R"({"device":"01HZZZZZZZZZZZZZZZZZZZZ0TH","hlc":"2026-01-01T00:00:00.000Z"})";
constexpr std::string_view kNote =
    "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at, body_stamp) VALUES (?1, ?2, "
    "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', ?3)";
// The plain text is bound once and stored twice, as plain_text and as claude_text.
constexpr std::string_view kBody =
    "INSERT INTO bodies (note_id, html, plain_text, word_count, body_hash, attachment_refs, claude_text) "
    "VALUES (?1, ?2, ?3, 150, ?4, '[]', ?3)";
constexpr std::string_view kTag =
    "INSERT INTO tags (id, name, created_at) VALUES (?1, ?2, '2026-01-01T00:00:00.000Z') ON CONFLICT(name) DO NOTHING";
// The id is looked up by name because the tag may have been inserted with an earlier note, under
// that note's id. The tag insert must run first: with no such name, this would link nothing and
// report no error.
constexpr std::string_view kLink = "INSERT INTO note_tags (note_id, tag_id) SELECT ?1, id FROM tags WHERE name = ?2";
constexpr std::string_view kBase =
    "INSERT INTO sync_note (stack_id, note_id, base, local_hash) VALUES (?1, ?2, ?3, ?4)";

void BM_BareRows(benchmark::State& state) {
  const auto& rows = bare_rows();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<FreshStore> s(std::in_place);
    state.ResumeTiming();
    for (const BareRow& r : rows) {
      // One transaction per note, as on the apply side; a single one around the whole loop would
      // spare the bare side its commits and skew the ratio.
      auto wrote = store_write(*s->store, [&](Connection& c) -> Status {
        QUILLORY_TRY(exec(c, kNote, {r.id, kStack, kBodyStamp}));
        QUILLORY_TRY(exec(c, kBody, {r.id, r.html, r.plain, r.hash}));
        for (const std::string* tag : {&r.tag_a, &r.tag_b}) {
          // The id takes 20 characters from the note id and the last three of the tag, so one
          // note's two tags differ: "planning" ends in "ing", "team 5" in "m 5".
          QUILLORY_TRY(exec(c, kTag, {"01K" + r.id.substr(3, 20) + tag->substr(tag->size() - 3), *tag}));
          QUILLORY_TRY(exec(c, kLink, {r.id, *tag}));
        }
        return exec(c, kBase, {kStack, r.id, r.base, r.hash});
      });
      if (!wrote) die("bare rows");
    }
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    // These names must match the registered ones, suffix included; renaming a benchmark or
    // changing its iteration count means changing them here too.
    r.print_ratio("apply 10,000 pulled notes vs bare row writes", "BM_PullApply/iterations:1",
                  "BM_BareRows/iterations:1", 3.0);
  });
}
