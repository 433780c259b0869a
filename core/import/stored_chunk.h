// What an earlier import of a path left behind for one of its chunks: a row
// of import_chunks with the state of its note, as re-import matching reads it.
// Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillory {

struct StoredChunk {
  std::int64_t id = 0;
  std::string chunk_hash;  // plain, or "k1:" and the keyed hash while the note is sealed
  std::uint32_t ordinal = 0;
  std::string note_id;
  bool detached = false;  // the last import of the path did not contain it
  bool deleted = false;   // the note is in the trash
  bool sealed = false;    // the note is in the Vault
  std::optional<std::string> body_hash;  // none when the note has no body row

  bool operator==(const StoredChunk&) const = default;
};

}  // namespace quillory
