// What an import does, or would do, with each chunk of a file as the page is
// shown it (ChunkOutcome), and the tally of one file (ImportCounts). Plain
// values.
#pragma once

#include <cstdint>

namespace quillory {

enum class ChunkOutcome : std::uint8_t { create, update, unchanged, held, trashed, oversized };

struct ImportCounts {
  std::uint32_t created = 0;
  std::uint32_t updated = 0;
  std::uint32_t unchanged = 0;
  std::uint32_t skipped = 0;
  std::uint32_t vaulted = 0;
  std::uint32_t held = 0;
  bool held_file = false;  // a sealed note's chunk stayed uncompared
  std::uint32_t twinned = 0;
  std::uint32_t trashed = 0;
  std::uint32_t oversized = 0;
  std::uint32_t unlinked = 0;

  bool operator==(const ImportCounts&) const = default;
};

}  // namespace quillory
