// What a stack's sync pass reads of the store: the notes it must account
// for, the sealed notes whose plain copy may still be on the drive, how many
// of a set of notes are in the stack, this PC's note file references with its
// device name, and the pending local changes with the two sync settings.
// Each is one read under the store's connection lock, so what it answers
// belongs together; none writes anything. JSON columns are read leniently:
// a base that is not JSON never fails a read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

// The stack's notes now, and every note synced in it before (by its sync_note
// row, or a base whose stack value names it), each once.
[[nodiscard]] Result<std::vector<std::string>> sync_stack_known_note_ids(const Store& store, std::string_view stack_id);

// Sealed notes of the stack (or with a sync_note row for it) whose last synced
// version was plain and live, or whose own file here is plain or gone.
[[nodiscard]] Result<std::vector<std::string>> sync_stack_sealed_note_ids(const Store& store, std::string_view stack_id);

struct StackNoteCount {
  std::vector<std::string> in_stack;  // the given ids that are notes of the stack, in set order
  std::uint64_t count = 0;            // every note row of the stack
};
[[nodiscard]] Result<StackNoteCount> sync_stack_note_count(const Store& store, std::string_view stack_id,
                                                           const std::set<std::string>& ids);

struct DeviceAndRefs {
  std::vector<std::pair<std::string, std::string>> refs;  // note id, file_ref text (unread)
  std::optional<std::string> device_name;
};
[[nodiscard]] Result<DeviceAndRefs> sync_read_device_and_refs(const Store& store, std::string_view stack_id);

struct PendingChanges {
  std::vector<std::pair<std::int64_t, std::string>> changes;  // seq, note id; in seq order
  bool sync_vault = false;        // on only for the JSON boolean true
  bool sync_attachments = true;   // off only for the JSON boolean false
};
[[nodiscard]] Result<PendingChanges> sync_pending_changes(const Store& store, std::string_view stack_id);

// A boolean setting: the stored JSON boolean, else `fallback` (missing,
// damaged, or another JSON value). Runs on the caller's connection.
[[nodiscard]] Result<bool> sync_setting_flag(Connection& conn, std::string_view key, bool fallback);

}  // namespace quillory
