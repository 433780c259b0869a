// This PC's identity in sync: its device id, its machine tag and its display
// name, as the settings "device_id", "machine_tag" and "device_name" hold them.
//
// A store copied to another PC (or another user) would write into the same
// device folders on the drives as the original; the machine tag catches that
// at start-up, and the sync worker asks for a new id when a pass finds this
// device's head written by a copy. A new id makes every synced stack start
// over as a new device of it.
//
// The operations that replace the id take the `Store` exclusively (start-up
// before it is shared, or the write side of the store slot): its in-memory id
// changes after the transaction committed. Failures are `busy`, `db`, and the
// `invalid_input` refusals named below.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

inline constexpr std::size_t kMachineTagMaxBytes = 256;

// Inside the caller's write transaction: stores `new_id` as "device_id",
// re-stamps pending body changes made under the old id, and makes every
// `sync_stack` row forget this device's own positions and files.
[[nodiscard]] Status sync_device_id_renew(Connection& conn, std::string_view new_id);

// Compares the tag with the stored "machine_tag" and stores it. A stored tag
// that differs (or is damaged) means the store was copied: it takes a new
// device id and the answer is true. The first tag is only recorded. A tag
// outside 1 to 256 bytes is refused with `invalid_input`, nothing written.
[[nodiscard]] Result<bool> sync_machine_tag_check(Store& store, std::string_view tag);

// Takes a new device id and answers it.
[[nodiscard]] Result<std::string> sync_take_new_device_id(Store& store);

// The stored "device_name" when it is a valid name; none otherwise.
[[nodiscard]] Result<std::optional<std::string>> store_device_name(const Store& store);

// Stores the name, trimmed, and answers it; a name that breaks the device
// name rule is refused with `invalid_input`.
[[nodiscard]] Result<std::string> sync_device_name_write(const Store& store, std::string_view name);

}  // namespace quillory
