// The paths of the app folder's layout, built from checked ids only: stack,
// device and note ids must be 26 ULID characters (either case) and picture ids 64 lower-case
// hex digits, so nothing that came from a file or a listing can steer a drive
// call elsewhere. A bad id is `invalid_input`, before any drive call. Pure
// functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

inline constexpr std::string_view kStacksFolder = "stacks";
inline constexpr std::string_view kDevicesFolder = "devices";
inline constexpr std::string_view kHeadFileName = "head.json";
inline constexpr std::string_view kOrderFileName = "order.json";
inline constexpr std::string_view kSharedFileName = "shared.json";
inline constexpr std::string_view kVaultFileName = "vault.json";

// "stacks/{stack}/devices"
[[nodiscard]] Result<std::string> sync_path_stack_devices(std::string_view stack);
// "stacks/{stack}/devices/{device}"
[[nodiscard]] Result<std::string> sync_path_device_folder(std::string_view stack, std::string_view device);
// "stacks/{stack}/devices/{device}/head.json"
[[nodiscard]] Result<std::string> sync_path_head_file(std::string_view stack, std::string_view device);
// "stacks/{stack}/devices/{device}/order.json"
[[nodiscard]] Result<std::string> sync_path_order_file(std::string_view stack, std::string_view device);
// "stacks/{stack}/devices/{device}/notes"
[[nodiscard]] Result<std::string> sync_path_notes_folder(std::string_view stack, std::string_view device);
// "stacks/{stack}/devices/{device}/notes/{note}.json"
[[nodiscard]] Result<std::string> sync_path_note_file(std::string_view stack, std::string_view device,
                                                      std::string_view note);
// "stacks/{stack}/attachments"
[[nodiscard]] Result<std::string> sync_path_blobs_folder(std::string_view stack);
// "stacks/{stack}/attachments/{sha256}"
[[nodiscard]] Result<std::string> sync_path_blob(std::string_view stack, std::string_view sha256);
// "devices/{device}"
[[nodiscard]] Result<std::string> sync_path_device_shared_folder(std::string_view device);
// "devices/{device}/shared.json"
[[nodiscard]] Result<std::string> sync_path_shared_file(std::string_view device);
// "devices/{device}/vault.json"
[[nodiscard]] Result<std::string> sync_path_vault_file(std::string_view device);

// A listing's note file name: the note id, when the name is exactly 31
// characters, ends in ".json" and starts with a ULID.
[[nodiscard]] std::optional<std::string> sync_note_file_name_id(std::string_view name);

}  // namespace quillory
