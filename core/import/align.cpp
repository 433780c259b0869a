/*
 * Matches the chunks of a new text to stored ones in three passes. Equal hashes are taken first,
 * then a leftover sealed chunk turns unmatched new chunks into held ones, and last the gaps
 * between anchors are paired by position. The `free` flags carry what is still available from pass
 * to pass, so the order of the passes matters.
 */
#include "core/import/align.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace quillory {

namespace {

struct ExactPair {
  std::uint32_t fresh;
  std::uint32_t stored;
};

// The longest chain of exact pairs whose stored positions rise, by patience
// sorting over the pairs in the order they were found.
std::vector<ExactPair> anchors_of(const std::vector<ExactPair>& pairs) {
  // tails[k] is the pair with the lowest stored position that ends a rising run of k + 1 pairs.
  // For stored positions 0, 3, 4, 1 the last pair replaces the 3 in slot 1, yet the predecessor
  // links still lead from 4 back through 3 to 0.
  std::vector<std::size_t> tails;
  std::vector<std::optional<std::size_t>> predecessor(pairs.size());
  for (std::size_t m = 0; m < pairs.size(); ++m) {
    const auto at = std::partition_point(tails.begin(), tails.end(),
                                         [&](std::size_t t) { return pairs[t].stored < pairs[m].stored; });
    const auto p = static_cast<std::size_t>(at - tails.begin());
    if (p > 0) predecessor[m] = tails[p - 1];
    if (p == tails.size()) {
      tails.push_back(m);
    } else {
      tails[p] = m;
    }
  }
  std::vector<ExactPair> chain;
  if (tails.empty()) return chain;
  for (std::optional<std::size_t> m = tails.back(); m; m = predecessor[*m]) chain.push_back(pairs[*m]);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace

ChunkAlignment import_align(std::span<const StoredChunk> stored, std::span<const NewChunkKeys> fresh,
                            const std::vector<bool>& cleared) {
  ChunkAlignment out;
  out.matches.assign(fresh.size(), ChunkMatch{});
  std::vector<bool> free(stored.size(), true);

  // The keys are views into the strings of `stored`, which must stay unchanged during the call.
  // Detached chunks are listed too, so an equal hash can bring one back.
  std::unordered_map<std::string_view, std::deque<std::uint32_t>> by_hash;
  for (std::uint32_t s = 0; s < stored.size(); ++s) by_hash[stored[s].chunk_hash].push_back(s);
  auto take = [&](std::string_view hash) -> std::optional<std::uint32_t> {
    const auto it = by_hash.find(hash);
    if (it == by_hash.end() || it->second.empty()) return std::nullopt;
    const std::uint32_t s = it->second.front();
    it->second.pop_front();
    return s;
  };

  std::vector<ExactPair> exact;
  for (std::uint32_t n = 0; n < fresh.size(); ++n) {
    std::optional<std::uint32_t> s = take(fresh[n].plain);
    // The keyed hash is tried only when no stored chunk is left under the plain one.
    if (!s && fresh[n].keyed) s = take(*fresh[n].keyed);
    if (!s) continue;
    free[*s] = false;
    out.matches[n] = {ChunkMatch::Kind::same, *s};
    exact.push_back({n, *s});
  }

  auto is_cleared = [&](std::uint32_t n) { return n < cleared.size() && cleared[n]; };
  for (std::uint32_t s = 0; s < stored.size(); ++s) {
    if (free[s] && stored[s].sealed) {
      out.sealed_unmatched = true;
      break;
    }
  }
  if (out.sealed_unmatched) {
    for (std::uint32_t n = 0; n < fresh.size(); ++n) {
      if (out.matches[n].kind == ChunkMatch::Kind::unmatched && !is_cleared(n)) out.matches[n].kind = ChunkMatch::Kind::held;
    }
  }

  std::vector<ExactPair> cuts = anchors_of(exact);
  // A closing cut just past both ends makes the loop handle the gap after the last anchor as well.
  cuts.push_back({static_cast<std::uint32_t>(fresh.size()), static_cast<std::uint32_t>(stored.size())});
  std::uint32_t fresh_from = 0;
  std::uint32_t stored_from = 0;
  for (const ExactPair& cut : cuts) {
    std::vector<std::uint32_t> gap_fresh;
    for (std::uint32_t n = fresh_from; n < cut.fresh; ++n) {
      // A chunk matched by hash but not an anchor has moved; it is skipped here and does not split
      // the gap.
      const auto k = out.matches[n].kind;
      if (k == ChunkMatch::Kind::unmatched || k == ChunkMatch::Kind::held) gap_fresh.push_back(n);
    }
    std::vector<std::uint32_t> gap_stored;
    for (std::uint32_t s = stored_from; s < cut.stored; ++s) {
      if (free[s] && !stored[s].detached) gap_stored.push_back(s);
    }
    const auto first_sealed = std::find_if(gap_stored.begin(), gap_stored.end(),
                                           [&](std::uint32_t s) { return stored[s].sealed; });
    // Pairing stops at the first sealed chunk, and everything from there on counts as facing,
    // sealed or not. Stored A, sealed S, B against new x, y, z gives one pairable and two facing:
    // x takes A, y and z are reported.
    const auto pairable = static_cast<std::size_t>(first_sealed - gap_stored.begin());
    std::size_t facing = gap_stored.size() - pairable;
    std::size_t next = 0;
    for (const std::uint32_t n : gap_fresh) {
      if (next < pairable) {
        const std::uint32_t s = gap_stored[next++];
        free[s] = false;
        // A held chunk uses up its stored position without being paired, so the chunks after it
        // still line up.
        if (out.matches[n].kind == ChunkMatch::Kind::unmatched) out.matches[n] = {ChunkMatch::Kind::paired, s};
      } else if (facing > 0) {
        out.facing_sealed.push_back(n);
        --facing;
      }
    }
    for (; next < pairable; ++next) out.orphans.push_back(gap_stored[next]);
    fresh_from = cut.fresh + 1;
    stored_from = cut.stored + 1;
  }
  // While a sealed chunk is unmatched, a leftover cannot be told from a removed paragraph, so none
  // is released.
  if (out.sealed_unmatched) out.orphans.clear();
  return out;
}

}  // namespace quillory
