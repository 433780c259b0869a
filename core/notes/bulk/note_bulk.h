// Bulk note actions: one NoteBulkAction applied to up to kNoteIdsMax notes,
// note by note with the very operations the one-note commands use (pin,
// colour, set tags, move), all inside one write transaction. The action lands
// on every chosen note or on none, and each note leaves the change-log rows
// its one-note operation leaves, under the stack it belongs to. The notes may
// come from several stacks (a smart stack gathers them from all of them).
//
// Any thread may call store_note_bulk with a shared Store.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/notes/bulk/note_bulk_action.h"
#include "core/store/records/tag_record.h"
#include "core/store/store.h"

namespace quillory {

// Checks the ids (note_ids_check) before any transaction, then runs
// store_notes_bulk. Answers the number of ids.
[[nodiscard]] Result<std::uint32_t> store_note_bulk(const Store& store, std::span<const std::string> note_ids,
                                                    const NoteBulkAction& action);

// The write transaction: runs the action per id in the order given. The
// first failure (for example `not_found` for a missing note or an unknown
// target stack) rolls back every note already done.
[[nodiscard]] Result<std::uint32_t> store_notes_bulk(const Store& store, std::span<const std::string> note_ids,
                                                     const NoteBulkAction& action);

// The tag names a note carries after adding `names` to `current`: the
// current names in their order, then each added name whose trimmed, folded
// form (tag_name_fold) matches no name already in the list, exactly as given.
// Names added earlier take part in later comparisons.
[[nodiscard]] std::vector<std::string> bulk_tag_names_union(std::span<const Tag> current,
                                                            std::span<const std::string> names);

}  // namespace quillory
