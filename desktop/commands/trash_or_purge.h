// note_trash's store work in one write transaction: the Trash retention
// setting is read, then the notes are moved to the Trash or, while the Trash
// keeps nothing, deleted for good. Reading the setting inside the same
// transaction as the change means a retention changed in between can never
// purge notes that the new setting would keep.
//
//   auto d = store_trash_or_purge(store, ids, only_trash);
//   // d->choice: trashed, purged, or refused (only_trash while nothing is kept)
//
// A refusal writes nothing. An empty id list answers 0 (after the setting was
// read, so a refusal still wins); a non-empty list none of whose ids names a
// note is `not_found`.
//
// Threads: any thread that may block, with a shared Store.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory::desktop {

enum class TrashChoice : std::uint8_t { trashed, purged, refused };

struct TrashDecision {
  TrashChoice choice = TrashChoice::trashed;
  std::uint32_t count = 0;
};

[[nodiscard]] Result<TrashDecision> store_trash_or_purge(const Store& store, std::span<const std::string> ids,
                                                         bool only_trash);

}  // namespace quillory::desktop
