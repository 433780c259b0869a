/*
 * Decides what happens to every chunk of a re-imported file and tallies the result. Chunks are
 * hashed into two parallel vectors, import_align sets them against the stored list, outcome_of
 * judges each match, and action_of combines that judgement with the user's choices. Matches and
 * actions name stored chunks by position, so the stored list must keep its order until the actions
 * have been used.
 */
#include "core/import/matching.h"

#include "core/body/plain_text.h"
#include "core/import/chunk_text.h"

namespace quillory {

namespace {

// The limit is inclusive: a body of exactly 1,048,576 bytes still fits.
bool too_big(std::string_view text) { return !text.empty() && import_note_bytes(text) > kImportNoteMaxBytes; }

ChunkOutcome outcome_of(const ChunkMatch& m, std::span<const StoredChunk> stored, const HashedChunk& chunk) {
  const bool big = chunk.oversized;
  ChunkOutcome o = ChunkOutcome::create;
  switch (m.kind) {
    case ChunkMatch::Kind::same:
      // Size is not consulted here: text that is already stored stays unchanged even when it is
      // oversized.
      o = stored[m.stored].deleted ? ChunkOutcome::trashed : ChunkOutcome::unchanged;
      break;
    case ChunkMatch::Kind::paired: {
      const StoredChunk& s = stored[m.stored];
      // Tested before `deleted`, so a sealed note in the trash comes out as held or oversized, not
      // as trashed.
      if (s.sealed) {
        o = big ? ChunkOutcome::oversized : ChunkOutcome::held;
      } else if (s.deleted) {
        o = ChunkOutcome::trashed;
      } else if (!s.body_hash) {
        // Without a body hash nothing shows whether the user edited the note, so it is left alone.
        o = ChunkOutcome::unchanged;
      } else if (*s.body_hash == s.chunk_hash) {
        o = big ? ChunkOutcome::oversized : ChunkOutcome::update;  // untouched since that import
      } else {
        o = ChunkOutcome::unchanged;  // the user's edits stay
      }
      break;
    }
    case ChunkMatch::Kind::unmatched:
      o = big ? ChunkOutcome::oversized : ChunkOutcome::create;
      break;
    case ChunkMatch::Kind::held:
      o = big ? ChunkOutcome::oversized : ChunkOutcome::held;
      break;
  }
  // Sealing a note that lies in the trash is held instead; a skipped chunk keeps the plain trashed
  // outcome.
  if (o == ChunkOutcome::trashed && !chunk.skip && chunk.vault) o = ChunkOutcome::held;
  return o;
}

Result<ChunkAction> action_of(const ChunkMatch& m, ChunkOutcome o, std::span<const StoredChunk> stored,
                              const HashedChunk& chunk, bool twin) {
  using A = ChunkAction::Kind;
  // Skip overrides the action but not the outcome: a skipped new chunk still reports `create`.
  if (chunk.skip) return ChunkAction{A::skip, false, twin, std::nullopt};
  const bool matched = m.kind == ChunkMatch::Kind::same || m.kind == ChunkMatch::Kind::paired;
  if (matched) {
    const StoredChunk& s = stored[m.stored];
    switch (o) {
      case ChunkOutcome::update: return ChunkAction{A::update, chunk.vault, twin, m.stored};
      // An already sealed note is not sealed again, which also keeps it out of the vaulted count.
      case ChunkOutcome::unchanged: return ChunkAction{A::keep, chunk.vault && !s.sealed, twin, m.stored};
      case ChunkOutcome::trashed: return ChunkAction{A::keep_trashed, false, twin, m.stored};
      case ChunkOutcome::held: return ChunkAction{A::hold, false, twin, std::nullopt};
      case ChunkOutcome::oversized: {
        // The stored note can be sealed even though the new text is too large. `stored` is set
        // only in that case, and import_summarize_file relies on this to count it as vaulted.
        const bool seal = chunk.vault && !s.sealed && !s.deleted;
        return ChunkAction{A::oversized, seal, twin, seal ? std::optional(m.stored) : std::nullopt};
      }
      case ChunkOutcome::create: break;
    }
    return fail(CoreError::internal());
  }
  switch (o) {
    case ChunkOutcome::create: return ChunkAction{A::create, chunk.vault, twin, std::nullopt};
    case ChunkOutcome::held: return ChunkAction{A::hold, false, twin, std::nullopt};
    case ChunkOutcome::oversized: return ChunkAction{A::oversized, false, twin, std::nullopt};
    default: break;
  }
  return fail(CoreError::internal());
}

}  // namespace

std::uint64_t import_note_bytes(std::string_view text) { return body_html_len_from_plain_text(text); }

Result<std::string> import_keyed_chunk_hash(const VaultSession& session, std::string_view text) {
  QUILLORY_TRY(vault_require_unlocked(session));
  return vault_keyed_chunk_hash(session, text);
}

NewChunkKeys import_chunk_keys(std::string_view text, const VaultSession* session) {
  NewChunkKeys keys{import_plain_chunk_hash(text), std::nullopt};
  if (session != nullptr) {
    // A failed keyed hash is not an error here; the chunk simply goes on with its plain hash.
    if (auto keyed = import_keyed_chunk_hash(*session, text)) keys.keyed = std::move(*keyed);
  }
  return keys;
}

HashedChunk import_hashed_chunk(const NewChunk& chunk) {
  return HashedChunk{too_big(chunk.text), chunk.skip, chunk.vault, chunk.import_anyway};
}

void HashedChunks::add(const NewChunk& chunk, const VaultSession* session) {
  // The last entry answers for the whole list, because a failure clears all earlier keyed hashes.
  // If chunk 2 of 3 fails, chunk 1 loses its hash and chunk 3 is not tried. This relies on the
  // same session being passed for the whole file.
  const bool keyed = session != nullptr && (keys.empty() || keys.back().keyed.has_value());
  keys.push_back(import_chunk_keys(chunk.text, keyed ? session : nullptr));
  chunks.push_back(import_hashed_chunk(chunk));
  // Keyed hashes count only when every chunk has one.
  if (keyed && !keys.back().keyed) {
    for (NewChunkKeys& k : keys) k.keyed.reset();
  }
}

Result<ChunkMatching> import_match_chunks(std::span<const StoredChunk> stored, std::span<const NewChunk> fresh,
                                          const VaultSession* session, const ChunkHashedSink& hashed) {
  HashedChunks all;
  all.keys.reserve(fresh.size());
  all.chunks.reserve(fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    all.add(fresh[i], session);
    if (hashed) hashed(static_cast<std::uint32_t>(i + 1));
  }
  return import_match_hashed(stored, all);
}

Result<ChunkMatching> import_match_hashed(std::span<const StoredChunk> stored, const HashedChunks& hashed) {
  const std::vector<NewChunkKeys>& keys = hashed.keys;
  const std::vector<HashedChunk>& chunks = hashed.chunks;
  ChunkMatching out;
  out.cleared.reserve(chunks.size());
  for (const HashedChunk& c : chunks) out.cleared.push_back(!c.skip && (c.vault || c.import_anyway));
  out.alignment = import_align(stored, keys, out.cleared);

  std::vector<bool> twin(chunks.size(), false);
  // `facing_sealed` holds positions among the new chunks, not among the stored ones.
  for (const std::uint32_t n : out.alignment.facing_sealed) twin[n] = true;
  out.outcomes.reserve(chunks.size());
  out.actions.reserve(chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const ChunkMatch& m = out.alignment.matches[i];
    const ChunkOutcome o = outcome_of(m, stored, chunks[i]);
    out.outcomes.push_back(o);
    // One impossible outcome fails the whole file, so no partial list of actions is returned.
    QUILLORY_TRY_ASSIGN(ChunkAction a, action_of(m, o, stored, chunks[i], twin[i]));
    out.actions.push_back(a);
  }
  return out;
}

ImportCounts import_summarize_file(std::span<const ChunkAction> actions, const ChunkAlignment& alignment) {
  using A = ChunkAction::Kind;
  ImportCounts c;
  for (const ChunkAction& a : actions) {
    switch (a.kind) {
      case A::create:
        ++c.created;
        // The twin flag may stand on other kinds too, but only a note really created counts, and
        // it counts under `created` as well.
        if (a.twin) ++c.twinned;
        break;
      case A::update: ++c.updated; break;
      case A::keep: ++c.unchanged; break;
      case A::skip: ++c.skipped; break;
      case A::hold: ++c.held; break;
      case A::keep_trashed: ++c.trashed; break;
      case A::oversized: ++c.oversized; break;
    }
    // Vaulted overlaps the other tallies: a new sealed note adds one to both `created` and
    // `vaulted`.
    const bool sealing = (a.seal && (a.kind == A::create || a.kind == A::update || a.kind == A::keep)) ||
                         (a.kind == A::oversized && a.stored);
    if (sealing) ++c.vaulted;
  }
  c.unlinked = static_cast<std::uint32_t>(alignment.orphans.size());
  // Taken from the alignment, not from `held`, since a hold can also come from a trashed note that
  // was to be sealed.
  c.held_file = alignment.sealed_unmatched;
  return c;
}

}  // namespace quillory
