/*
 * Builds the relative paths of the app folder from fixed folder names and ids, and reads a note id
 * back out of a file name. Each path function first has its ids checked and returns the error
 * before any text is joined, so a path exists only when its ids were valid. Stack data lies below
 * the stacks folder, with one folder per device inside it, while what a device shares across
 * stacks lies below a separate top-level devices folder.
 */
#include "core/sync/files/sync_paths.h"

#include "core/attachments/picture_type.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

// Stops at the first bad id. The message does not say which one it was.
Status check_ids(std::initializer_list<std::string_view> ids) {
  for (auto id : ids) {
    if (!ulid_text_is_valid(id)) return fail(CoreError::invalid_input("a sync path needs valid ids"));
  }
  return {};
}

// A slash goes in only once there is text before it, so the path has no leading slash: "stacks",
// an id and "devices" give "stacks/{id}/devices".
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

}  // namespace

Result<std::string> sync_path_stack_devices(std::string_view stack) {
  QUILLORY_TRY(check_ids({stack}));
  return join({kStacksFolder, stack, kDevicesFolder});
}

Result<std::string> sync_path_device_folder(std::string_view stack, std::string_view device) {
  QUILLORY_TRY(check_ids({stack, device}));
  return join({kStacksFolder, stack, kDevicesFolder, device});
}

Result<std::string> sync_path_head_file(std::string_view stack, std::string_view device) {
  QUILLORY_TRY(check_ids({stack, device}));
  return join({kStacksFolder, stack, kDevicesFolder, device, kHeadFileName});
}

Result<std::string> sync_path_order_file(std::string_view stack, std::string_view device) {
  QUILLORY_TRY(check_ids({stack, device}));
  return join({kStacksFolder, stack, kDevicesFolder, device, kOrderFileName});
}

Result<std::string> sync_path_notes_folder(std::string_view stack, std::string_view device) {
  QUILLORY_TRY(check_ids({stack, device}));
  return join({kStacksFolder, stack, kDevicesFolder, device, "notes"});
}

Result<std::string> sync_path_note_file(std::string_view stack, std::string_view device, std::string_view note) {
  QUILLORY_TRY(check_ids({stack, device, note}));
  // The temporary file name lives until the end of this full expression, so the view of it in the
  // list stays valid while join copies it.
  return join({kStacksFolder, stack, kDevicesFolder, device, "notes", std::string(note) + ".json"});
}

Result<std::string> sync_path_blobs_folder(std::string_view stack) {
  QUILLORY_TRY(check_ids({stack}));
  return join({kStacksFolder, stack, "attachments"});
}

Result<std::string> sync_path_blob(std::string_view stack, std::string_view sha256) {
  QUILLORY_TRY(check_ids({stack}));
  // A picture is named by its hash, not by a ULID, so check_ids cannot cover it.
  if (!attachment_hash_valid(sha256)) return fail(CoreError::invalid_input("a sync path needs valid ids"));
  return join({kStacksFolder, stack, "attachments", sha256});
}

Result<std::string> sync_path_device_shared_folder(std::string_view device) {
  QUILLORY_TRY(check_ids({device}));
  return join({kDevicesFolder, device});
}

Result<std::string> sync_path_shared_file(std::string_view device) {
  QUILLORY_TRY(check_ids({device}));
  return join({kDevicesFolder, device, kSharedFileName});
}

Result<std::string> sync_path_vault_file(std::string_view device) {
  QUILLORY_TRY(check_ids({device}));
  return join({kDevicesFolder, device, kVaultFileName});
}

std::optional<std::string> sync_note_file_name_id(std::string_view name) {
  // 31 is the 26 characters of a ULID plus the 5 of ".json".
  if (name.size() != 31 || !name.ends_with(".json")) return std::nullopt;
  const std::string_view id = name.substr(0, 26);
  if (!ulid_text_is_valid(id)) return std::nullopt;
  return std::string(id);
}

}  // namespace quillory
