// Whether sealed notes take part in sync on this PC, and whether one sealed
// note does.
//
// The setting "sync_vault" is this PC's own (it never travels to a drive): on
// only while the settings table holds the JSON boolean true under it; a
// missing row, a damaged text or any other JSON value reads as off, never as
// an error. A stack syncs while its `sync` mode is anything but 'off'.
//
// Both run on the caller's connection (under the store's connection lock,
// inside a read or the caller's write transaction) and open no transaction.
// Failures are `busy` (SQLite busy or locked) or `db`.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// The setting "sync_vault".
[[nodiscard]] Result<bool> sync_vault_enabled(Connection& conn);

// Whether the note lies in a stack that syncs; false for a note that does not exist.
[[nodiscard]] Result<bool> sync_note_in_synced_stack(Connection& conn, std::string_view note_id);

// True when the setting is on and the note's stack syncs; false for a note
// that does not exist. With the setting off no further statement runs.
[[nodiscard]] Result<bool> sync_sealed_note_syncs(Connection& conn, std::string_view note_id);

// Whether this PC may have a sealed note sent again: its body stamp (none
// when missing or unreadable) is none or names this device. A body another
// PC stamped stays that PC's to send; stamping it here would make this PC's
// next push (a withdrawal, with the setting off) win over the other PC's
// sealed copy everywhere.
[[nodiscard]] bool sync_vault_body_is_own(const std::optional<Stamp>& body_stamp, std::string_view device_id);

// Has a sealed note pushed again, whole: when its stack syncs, a new clock
// stamp becomes its modified time and a change-log row of every field, so its
// body stamp names `device_id`. Nothing for a note outside synced stacks;
// `not_found` when the note's row went meanwhile.
[[nodiscard]] Status sync_vault_note_touch(Connection& conn, std::string_view device_id, std::string_view note_id);

// Turns "sync_vault" on or off in one write transaction of its own and
// answers the value now in force. Storing the value already in force writes
// nothing; a change also touches every sealed note of a synced stack whose
// body is this PC's own (sync_vault_body_is_own), so the next pass of those
// stacks writes or withdraws the sealed copies this PC sent.
[[nodiscard]] Result<bool> sync_set_vault_setting(const Store& store, bool on);

}  // namespace quillory
