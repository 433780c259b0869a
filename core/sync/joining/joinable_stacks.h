// Listing the stacks other PCs sync on a drive that this PC does not have, so
// the user can join one: for each, its properties as the PCs' head files
// agree on them, the PCs it comes from (newest writer first) and how many
// distinct notes they hold. The drive is only listed and head files read;
// nothing is written on the drive or in the store.
//
// A missing folder or head file only removes that stack or PC; a head that
// does not read, is too new, or names another device than its folder is
// ignored; a stack whose merged name is blank is not offered. Any other
// drive error ends the read with that error. Runs on a plain thread: the
// drive blocks; the store is read once, before the first drive call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/stacks/stack_drive.h"
#include "core/store/store.h"
#include "core/sync/drive/cloud_drive.h"
#include "core/sync/stack_fields.h"

namespace quillory {

struct JoinableDevice {
  std::string id;
  std::string name;  // the head's display name, or the id's last six characters
  bool named = false;
  bool operator==(const JoinableDevice&) const = default;
};

struct JoinableStack {
  std::string id;
  StackFields fields;
  std::vector<JoinableDevice> devices;
  std::uint32_t notes = 0;
};

// Sorted by lower-cased name, then id.
[[nodiscard]] Result<DriveResult<std::vector<JoinableStack>>> sync_drive_stacks_read(const Store& store,
                                                                                     CloudDrive& drive);

// What joining the stack needs of it.
[[nodiscard]] DriveStackRecord drive_stack_record(const JoinableStack& stack);

}  // namespace quillory
