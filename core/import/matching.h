// Re-import matching: for every chunk of a file's new text, what an import
// shows (ChunkOutcome) and what it does (ChunkAction), from the chunks earlier
// imports of the same path left (StoredChunk) and the alignment (align.h).
//
//   auto m = import_match_chunks(stored, fresh, session);  // session may be null
//   ImportCounts counts = import_summarize_file(m->actions, m->alignment);
//
// With an unlocked Vault session every chunk also gets its keyed hash, so a
// chunk of a sealed note is recognised; without one (or when the Vault locks
// midway) only plain hashes are used and the alignment holds back what would
// face a sealed note's chunk.
//
// Pure apart from the Vault session's key; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/import/align.h"
#include "core/import/import_counts.h"
#include "core/import/stored_chunk.h"
#include "core/vault/vault_session.h"

namespace quillory {

// The most a note's body may hold; a chunk whose body would be larger is oversized.
inline constexpr std::uint64_t kImportNoteMaxBytes = 1'048'576;

// One chunk of the new text with the user's choices (all false in a preview);
// the text stays with the caller's plan, so a large file is not copied again.
struct NewChunk {
  std::string_view text;
  bool skip = false;
  bool vault = false;  // seal its note
  bool import_anyway = false;
};

struct ChunkAction {
  enum class Kind : std::uint8_t { skip, hold, oversized, keep, keep_trashed, update, create };
  Kind kind = Kind::create;
  bool seal = false;  // seal the note (a new one, or the stored chunk's)
  bool twin = false;  // a new note made while a sealed note of the file stayed uncompared
  std::optional<std::uint32_t> stored;  // position in the stored list

  bool operator==(const ChunkAction&) const = default;
};

struct ChunkMatching {
  ChunkAlignment alignment;
  std::vector<bool> cleared;
  std::vector<ChunkOutcome> outcomes;
  std::vector<ChunkAction> actions;
};

// The byte length of the body a chunk's text would become.
[[nodiscard]] std::uint64_t import_note_bytes(std::string_view text);

// Called after each chunk is hashed with how many are, so a caller can show
// progress through a large file before anything is written.
using ChunkHashedSink = std::function<void(std::uint32_t hashed)>;

// What matching needs of a chunk once it is hashed, so a caller that streams
// a file need not keep its text: whether its body would be too large and the
// user's choices.
struct HashedChunk {
  bool oversized = false;
  bool skip = false;
  bool vault = false;
  bool import_anyway = false;
};

// The keys of one chunk's text: the plain hash, and the keyed one while
// `session` is unlocked (none without a session or once the Vault locked).
[[nodiscard]] NewChunkKeys import_chunk_keys(std::string_view text, const VaultSession* session);
[[nodiscard]] HashedChunk import_hashed_chunk(const NewChunk& chunk);

// A file's chunks hashed one by one, in step. Once one keyed hash fails
// (the Vault locked midway), no more are asked for and the earlier ones are
// dropped, so matching uses none. Kept whole, the hashes can be matched again
// against the store as it later stands without reading the texts again.
struct HashedChunks {
  std::vector<NewChunkKeys> keys;
  std::vector<HashedChunk> chunks;
  void add(const NewChunk& chunk, const VaultSession* session);
};

[[nodiscard]] Result<ChunkMatching> import_match_hashed(std::span<const StoredChunk> stored,
                                                        const HashedChunks& hashed);

// Fails only with `internal` (an outcome the rules cannot produce).
[[nodiscard]] Result<ChunkMatching> import_match_chunks(std::span<const StoredChunk> stored,
                                                        std::span<const NewChunk> fresh,
                                                        const VaultSession* session,
                                                        const ChunkHashedSink& hashed = {});

[[nodiscard]] ImportCounts import_summarize_file(std::span<const ChunkAction> actions,
                                                 const ChunkAlignment& alignment);

// The keyed hash a chunk of a sealed note is stored under.
[[nodiscard]] Result<std::string> import_keyed_chunk_hash(const VaultSession& session, std::string_view text);

}  // namespace quillory
