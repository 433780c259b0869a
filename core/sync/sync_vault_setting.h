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

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

// The setting "sync_vault".
[[nodiscard]] Result<bool> sync_vault_enabled(Connection& conn);

// True when the setting is on and the note's stack syncs; false for a note
// that does not exist. With the setting off no further statement runs.
[[nodiscard]] Result<bool> sync_sealed_note_syncs(Connection& conn, std::string_view note_id);

// Turns "sync_vault" on or off in one write transaction of its own and
// answers the value now in force. Storing the value already in force writes
// nothing; a change also marks every sealed note of a synced stack as
// changed (a new stamp and a change-log row), so the next pass of those
// stacks writes or withdraws their sealed copies.
[[nodiscard]] Result<bool> sync_set_vault_setting(const Store& store, bool on);

}  // namespace quillory
