// Pairing the chunks of a re-imported text with the chunks the same path gave
// before, so unchanged paragraphs keep their notes, edited ones update them
// and removed ones release them.
//
// First equal hashes pair up (repeated text is used up in stored order);
// the longest run of those pairs that keeps its order becomes the anchors;
// between two anchors, what is left pairs up by position. A stored chunk of a
// sealed note that nothing matched by hash (its keyed hash was not at hand,
// say) stops the pairing where it stands: chunks that would face it are held
// back rather than guessed at, and nothing is released.
//
// Pure: positions, hashes and flags in, a ChunkAlignment out. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/import/stored_chunk.h"

namespace quillory {

// The hashes of one new chunk; the keyed one only while the Vault is unlocked.
struct NewChunkKeys {
  std::string plain;
  std::optional<std::string> keyed;
};

struct ChunkMatch {
  enum class Kind : std::uint8_t {
    same,       // equal hash with `stored`
    paired,     // took `stored` by position inside a gap
    unmatched,  // nothing for it
    held,       // unmatched while a sealed stored chunk stayed unmatched, and not cleared
  };
  Kind kind = Kind::unmatched;
  std::uint32_t stored = 0;  // a stored position; meaningful for same and paired

  bool operator==(const ChunkMatch&) const = default;
};

struct ChunkAlignment {
  std::vector<ChunkMatch> matches;           // one per new chunk, in text order
  std::vector<std::uint32_t> orphans;        // stored positions nothing took
  std::vector<std::uint32_t> facing_sealed;  // new positions facing a sealed stored chunk
  bool sealed_unmatched = false;

  bool operator==(const ChunkAlignment&) const = default;
};

// `cleared`: per new chunk, whether the user asked to seal it or import it
// anyway (a position past its end counts as not cleared).
[[nodiscard]] ChunkAlignment import_align(std::span<const StoredChunk> stored, std::span<const NewChunkKeys> fresh,
                                          const std::vector<bool>& cleared);

}  // namespace quillory
