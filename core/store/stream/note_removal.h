// Taking notes out of the active stream and bringing them back: archive and
// unarchive, trash and restore, purge for good, the emptying of the Trash and
// the removal of a note row on behalf of sync. The listing of archived or
// trashed notes is core/notes/removed_notes.h.
//
// A note is active while archived_at and deleted_at are both NULL, in the
// Archive while only archived_at is set, and in the Trash while deleted_at is
// set (whatever archived_at holds). Restore clears deleted_at only, so a note
// archived before it was trashed goes back to the Archive.
//
// Bodies run inside the caller's write transaction; entries run one in a
// transaction of their own with this PC's device id. Id lists are bound one
// "?" per id, at most 250 ids per statement. A list in which no id names a
// note is `not_found`; an empty list answers 0 from the entries without
// opening a transaction.
//
// Change-log rows: archive, unarchive, trash and restore leave an "upsert"
// with mask 32 per changed note; purge and the Trash purge leave a "delete"
// row with every field bit (change_fields::all) per deleted note (the
// tombstone other PCs learn from).
// Deleting notes drops their bodies, tag links, picture links and Vault
// entries by the schema's cascades; the pictures themselves stay for the
// picture collector, so no picture file is touched here.
//
// Any thread may call the entries with a shared Store.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/notes/note_removal_rows.h"
#include "core/store/store.h"

namespace quillory {

// Sets the column to a fresh stamp (`set`) or clears it, and bumps
// modified_at, for every listed note; the number of notes changed. No state
// check: archiving an archived note stamps it again.
[[nodiscard]] Result<std::uint32_t> store_notes_set_removed(Connection& conn, std::string_view device_id,
                                                            std::span<const std::string> note_ids,
                                                            RemovalColumn column, bool set);

[[nodiscard]] Result<std::uint32_t> note_archive_accessor(const Store& store, std::span<const std::string> note_ids);
[[nodiscard]] Result<std::uint32_t> note_unarchive_accessor(const Store& store, std::span<const std::string> note_ids);
[[nodiscard]] Result<std::uint32_t> note_trash_accessor(const Store& store, std::span<const std::string> note_ids);
[[nodiscard]] Result<std::uint32_t> note_restore_accessor(const Store& store, std::span<const std::string> note_ids);

// Deletes the listed notes, whatever their state; the number deleted.
[[nodiscard]] Result<std::uint32_t> store_notes_purge(Connection& conn, std::string_view device_id,
                                                      std::span<const std::string> note_ids);
[[nodiscard]] Result<std::uint32_t> note_purge_accessor(const Store& store, std::span<const std::string> note_ids);

// Deletes the notes trashed more than `days` days ago (wall clock); with 0
// days every trashed note, whatever its stamp: trash stamps come from the
// hybrid clock and may lie ahead of the wall clock, and emptying the Trash
// must not leave such notes behind. The number deleted (0 is a success); the
// clock is ticked only when something went.
[[nodiscard]] Result<std::uint32_t> store_trash_purge(Connection& conn, std::string_view device_id,
                                                      std::uint32_t days);
[[nodiscard]] Result<std::uint32_t> store_trash_empty(const Store& store, std::uint32_t days);

// Sync's removal of a note it settles: the row and its change-log rows go,
// and no tombstone is written. Unknown ids are no error.
[[nodiscard]] Status store_delete_note_rows(Connection& conn, std::string_view note_id);

}  // namespace quillory
