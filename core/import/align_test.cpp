#include "core/import/align.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

using K = ChunkMatch::Kind;

// A stored chunk written as its hash, with "*" after it for a sealed note
// (stored under "k1:" and the hash) and "~" for a detached row.
std::vector<StoredChunk> stored_of(std::initializer_list<std::string> specs) {
  std::vector<StoredChunk> out;
  for (std::string s : specs) {
    StoredChunk c;
    if (s.ends_with("~")) {
      c.detached = true;
      s.pop_back();
    }
    if (s.ends_with("*")) {
      c.sealed = true;
      s.pop_back();
      s = "k1:" + s;
    }
    c.chunk_hash = s;
    out.push_back(c);
  }
  return out;
}

// New chunks by their plain hashes; with the Vault unlocked each also has the
// keyed form of its text.
std::vector<NewChunkKeys> fresh_of(std::initializer_list<std::string> hashes, bool unlocked = false) {
  std::vector<NewChunkKeys> out;
  for (const auto& h : hashes) out.push_back({h, unlocked ? std::optional("k1:" + h) : std::nullopt});
  return out;
}

ChunkMatch same(std::uint32_t s) { return {K::same, s}; }
ChunkMatch paired(std::uint32_t s) { return {K::paired, s}; }
const ChunkMatch kU{K::unmatched, 0};
const ChunkMatch kH{K::held, 0};

struct Case {
  const char* name;
  std::vector<StoredChunk> stored;
  std::vector<NewChunkKeys> fresh;
  std::vector<bool> cleared;
  ChunkAlignment want;
};

TEST(ImportAlign, Cases) {
  const std::vector<Case> cases = {
      {"first import", {}, fresh_of({"a", "b"}), {}, {{kU, kU}, {}, {}, false}},
      {"unchanged", stored_of({"a", "b", "c"}), fresh_of({"a", "b", "c"}), {}, {{same(0), same(1), same(2)}, {}, {}, false}},
      {"edited between unchanged", stored_of({"a", "b", "c"}), fresh_of({"a", "x", "c"}), {},
       {{same(0), paired(1), same(2)}, {}, {}, false}},
      {"inserted", stored_of({"a", "b"}), fresh_of({"a", "x", "b"}), {}, {{same(0), kU, same(1)}, {}, {}, false}},
      {"deleted", stored_of({"a", "b", "c"}), fresh_of({"a", "c"}), {}, {{same(0), same(2)}, {1}, {}, false}},
      {"swapped", stored_of({"a", "b"}), fresh_of({"b", "a"}), {}, {{same(1), same(0)}, {}, {}, false}},
      {"moved and edited", stored_of({"a", "b", "c", "d"}), fresh_of({"a", "c2", "b", "d"}), {},
       {{same(0), kU, same(1), same(3)}, {2}, {}, false}},
      {"repeated text in stored order", stored_of({"a", "a"}), fresh_of({"a", "a"}), {},
       {{same(0), same(1)}, {}, {}, false}},
      {"detached comes back", stored_of({"a", "b~"}), fresh_of({"a", "b"}), {}, {{same(0), same(1)}, {}, {}, false}},
      {"detached is never paired nor orphaned", stored_of({"a", "b~"}), fresh_of({"a", "x"}), {},
       {{same(0), kU}, {}, {}, false}},
      {"empty text releases all attached", stored_of({"a", "b~", "c"}), {}, {}, {{}, {0, 2}, {}, false}},
      {"empty text with a sealed chunk releases nothing", stored_of({"a", "s*"}), {}, {}, {{}, {}, {}, true}},
      {"sealed chunk, Vault locked", stored_of({"a", "s*", "c"}), fresh_of({"a", "s", "x"}), {},
       {{same(0), kH, kH}, {}, {1, 2}, true}},
      {"sealed chunk, Vault unlocked", stored_of({"a", "s*", "c"}), fresh_of({"a", "s", "x"}, true), {},
       {{same(0), same(1), paired(2)}, {}, {}, false}},
      {"detached sealed chunk unmatched still holds", stored_of({"a", "s*~"}), fresh_of({"a", "x"}), {},
       {{same(0), kH}, {}, {}, true}},
      {"gap A S B, x cleared", stored_of({"A", "S*", "B"}), fresh_of({"x", "y", "z"}), {true},
       {{paired(0), kH, kH}, {}, {1, 2}, true}},
      {"gap A S B, x not cleared", stored_of({"A", "S*", "B"}), fresh_of({"x", "y", "z"}), {false, false, false},
       {{kH, kH, kH}, {}, {1, 2}, true}},
      {"plain hash used up, keyed one tried", stored_of({"a", "a*"}), fresh_of({"a", "a"}, true), {},
       {{same(0), same(1)}, {}, {}, false}},
  };
  for (const auto& c : cases) {
    const ChunkAlignment got = import_align(c.stored, c.fresh, c.cleared);
    EXPECT_EQ(got.matches, c.want.matches) << c.name;
    EXPECT_EQ(got.orphans, c.want.orphans) << c.name;
    EXPECT_EQ(got.facing_sealed, c.want.facing_sealed) << c.name;
    EXPECT_EQ(got.sealed_unmatched, c.want.sealed_unmatched) << c.name;
  }
}

TEST(ImportAlign, OnlyTheLongestRisingRunAnchors) {
  // b and a swapped around an edit: a moved pair cuts nothing, so the edit
  // still pairs inside the gap the anchors leave.
  const auto stored = stored_of({"a", "b", "c", "d", "e"});
  const auto got = import_align(stored, fresh_of({"a", "d", "x", "e", "b"}), {});
  // Anchors a, d, e (b moved); stored b and c lie before d, the new x after it:
  // x finds nothing in its gap, c is released.
  EXPECT_EQ(got.matches, (std::vector<ChunkMatch>{same(0), same(3), kU, same(4), same(1)}));
  EXPECT_EQ(got.orphans, (std::vector<std::uint32_t>{2}));
}

}  // namespace
}  // namespace quillory
