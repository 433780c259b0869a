// Who and where this program runs, read once at start-up before the
// application state is built: a machine tag that is the same for the same
// user on the same installation and differs on any other, and the computer's
// name. The store opening compares the tag with the one the store last saw (a
// store copied from elsewhere must change its sync identity) and names the
// device after the computer.
//
// On Linux the installation's id is an application-specific id derived from
// the machine id (the raw machine id is never kept, logged or sent), and the
// user's bytes are the real uid as 4 bytes little-endian. The tag is SHA-256
// of (that id as lower-case hex, a zero byte, the uid bytes) as 64 lower-case
// hex digits. This form is fixed: changing it makes every store look copied.
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app_state.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogSyncMachine = "quillory_desktop_lib::sync_worker::machine";

// Where the inputs come from; tests give their own files, uid and name.
struct MachineIdentitySources {
  // Tried in order; the first file that holds 32 hex digits (after trimming) is the machine id.
  std::vector<std::filesystem::path> machine_id_files;
  std::uint32_t uid = 0;
  std::function<std::optional<std::string>()> host_name;
  std::string app_identifier;
};

// /etc/machine-id then /var/lib/dbus/machine-id, the real uid and gethostname.
[[nodiscard]] MachineIdentitySources machine_identity_system_sources(std::string app_identifier);

// The record; a missing input leaves its field absent and logs a warning. Never fails.
[[nodiscard]] MachineIdentity machine_identity_read(const MachineIdentitySources& sources);

}  // namespace quillory::desktop
