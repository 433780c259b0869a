// Bench corpora shared by the benchmarks that compare one operation on the
// same data: a large stream stack and a search corpus. A bench cannot go on
// without its data, so callers end the program on a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/opening/store_open_full.h"
#include "core/store/query.h"
#include "core/store/test_store.h"

namespace quillory::bench {

// A store with the whole schema in a temporary folder, filled by `fill`
// (Connection& -> Status) in one write. Made once and kept for the life of
// the program; a failure ends it.
struct FilledStore {
  TempDir dir;
  std::optional<Store> store;
};

template <class Fill>
FilledStore* open_filled_store(Fill fill) {
  auto* fx = new FilledStore;
  auto s = store_open_full(fx->dir.path() / "data" / "quillory.db");
  if (!s) {
    std::fprintf(stderr, "open: %s\n", s.error().display().c_str());
    std::exit(1);
  }
  fx->store.emplace(std::move(*s));
  auto filled = store_write(*fx->store, fill);
  if (!filled) {
    std::fprintf(stderr, "fill: %s\n", filled.error().display().c_str());
    std::exit(1);
  }
  return fx;
}

// A stack of `notes` live notes without bodies, made in one statement. Ids and
// creation times rise together, as ULIDs do; a few notes are pinned, kinds
// and colours vary. Creates the stack.
inline Status fill_stream_stack(Connection& c, const char* stack, int notes) {
  auto made = execute(c,
                      "INSERT INTO stacks (id, name, sort, created_at, modified_at) VALUES (?1, 'Bench', 1, "
                      "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                      {stack});
  if (!made) return fail(core_error_from_sqlite(made.error()));
  auto filled = execute(
      c,
      "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ?2 - 1), "
      "t(i, at) AS (SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2025-01-01', '+' || (i * 61) || ' seconds') FROM k) "
      "INSERT INTO notes (id, stack_id, kind, color, pinned, sort, created_at, modified_at, touched_at) "
      "SELECT printf('01J%023d', i), ?1, "
      "CASE i % 5 WHEN 0 THEN 'todo' WHEN 1 THEN 'link' ELSE 'note' END, "
      "CASE WHEN i % 3 = 0 THEN 'yellow' WHEN i % 3 = 1 THEN NULL ELSE 'teal' END, "
      "i % 2500 = 0, i, at, at, at FROM t",
      {stack, notes});
  if (!filled) return fail(core_error_from_sqlite(filled.error()));
  return {};
}

// A fixed vocabulary of made-up words (three to four syllables) and a fixed
// pseudo-random stream, so every run searches the same text.
inline std::vector<std::string> search_vocabulary() {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vi", "so", "pe", "du",
                                    "ga", "fo", "li", "ze", "bu", "ho", "ri", "mo", "sa", "te"};
  std::vector<std::string> words;
  for (int i = 0; static_cast<int>(words.size()) < 2000; ++i) {
    std::string w = std::string(syllables[i % 20]) + syllables[(i / 20) % 20] + syllables[(i / 400) % 20];
    if (i >= 8000) w += "x";
    words.push_back(w);
  }
  return words;
}

struct SearchRandom {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

inline std::string search_text_of(std::size_t bytes, const std::vector<std::string>& words, SearchRandom& rng) {
  std::string out;
  out.reserve(bytes + 16);
  while (out.size() < bytes) {
    if (!out.empty()) out += (rng.next() % 12 == 0) ? ". " : " ";
    out += words[rng.next() % words.size()];
  }
  return out;
}

// Notes of `stack` with made-up text and their search index: `notes` of about
// `note_bytes`, then `large_notes` of `large_bytes`, numbered from `first_id`
// (ids are "01J" and the number, as fill_stream_stack makes them from 0).
// Creates the stack.
inline Status fill_search_corpus(Connection& c, const char* stack, const std::vector<std::string>& words, int notes,
                                 std::size_t note_bytes, int large_notes, std::size_t large_bytes, int first_id = 0) {
  auto sql_error = [](const SqliteError& e) { return fail(core_error_from_sqlite(e)); };
  if (auto s = execute(c,
                       "INSERT INTO stacks (id, name, sort, created_at, modified_at) VALUES (?1, 'Bench', 1, "
                       "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                       {stack});
      !s) {
    return sql_error(s.error());
  }
  SearchRandom rng;
  for (int i = 0; i < notes + large_notes; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "01J%023d", first_id + i);
    char at[32];
    std::snprintf(at, sizeof at, "2025-%02d-%02dT%02d:%02d:00.000Z", 1 + (i / 4000) % 12, 1 + (i / 150) % 28,
                  (i / 60) % 24, i % 60);
    auto n = execute(c,
                     "INSERT INTO notes (id, stack_id, kind, pinned, sort, created_at, modified_at, touched_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6)",
                     {id, stack, i % 5 == 0 ? "todo" : "note", i % 2500 == 0, i, at});
    if (!n) return sql_error(n.error());
    const std::string plain = search_text_of(i < notes ? note_bytes : large_bytes, words, rng);
    auto b = execute(c,
                     "INSERT INTO bodies (note_id, html, plain_text, word_count, body_hash) VALUES (?1, '<p></p>', "
                     "?2, 0, 'h')",
                     {id, plain});
    if (!b) return sql_error(b.error());
  }
  return {};
}

}  // namespace quillory::bench
