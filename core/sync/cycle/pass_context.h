// The working state of one sync pass over one stack, handed by reference to
// every step of the run and the pass (pull, push, head and order files,
// pictures), and the report the run hands back.
//
// A context lives on the sync worker's thread for the length of one run; it
// holds references to the store and the drive, which outlive it. Nothing here
// locks anything: the run holds the stack's lock, and each store access takes
// the connection lock for its own length.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/store.h"
#include "core/sync/cycle/apply_outcome.h"
#include "core/sync/drive/cloud_drive.h"
#include "core/sync/peers/peer.h"
#include "core/time/time.h"

namespace quillory {

// Whether a run must first account for the drive's folder as a whole: catch_up
// after a restore or a sync-setting change, rejoin after a long absence, a new
// device id or a first run of the stack here.
enum class RecoveryMode : std::uint8_t { none, catch_up, rejoin };

// The stack's sync_stack row in memory (blobs_listed_at is read and written apart).
struct SyncStackState {
  StackSync provider = StackSync::drive;  // drive or onedrive
  std::optional<std::string> remote_folder;  // "stacks/" + the stack id; none on a row that lost it
  std::uint64_t head_seq = 0;  // note files this device has written for the stack
  std::optional<std::string> head_etag;
  PeerMap cursors;
  std::optional<Timestamp> last_pull_at;
  std::vector<std::string> own_etags;   // etags of this device's last 8 head writes, oldest first
  std::vector<std::string> own_hashes;  // SHA-256 hex of those writes' bytes, oldest first
  RecoveryMode recover = RecoveryMode::none;
  // The stored `cursors` text was longer than its reader takes, so `cursors`
  // starts empty; not saved.
  bool cursors_refused = false;
  bool operator==(const SyncStackState&) const = default;
};

// The deletions a pull held back for the user's answer. The pull fills it in.
struct HeldDeletions {
  struct Device {
    std::string id;
    std::optional<std::string> name;  // display name, when known
    bool operator==(const Device&) const = default;
  };
  std::string stack;
  std::vector<std::string> notes;  // local notes the tombstones would delete, ascending id
  std::vector<Device> devices;     // devices whose tombstones name them, ascending id
  bool operator==(const HeldDeletions&) const = default;
};

struct PullRecord {
  std::string note_id;
  ApplyOutcome outcome;  // LocalKept, TooLarge or Held
  bool operator==(const PullRecord&) const = default;
};

// What one run did; the worker turns it into statuses and events.
struct SyncRunReport {
  std::vector<PullRecord> pull_records;
  std::vector<std::string> sealed_arrivals;  // note ids that arrived sealed from another device
  std::optional<HeldDeletions> kept_pull_record;
  std::optional<DriveError> stop_reason;  // none: the pass ran to its end
  // What the run passed over because it is larger than its reader takes
  // (another PC's head or order file by its path, this stack's kept peer
  // records as "cursors"): the stack did not sync in full.
  std::vector<std::string> refused;
  std::uint64_t notes_written = 0;
  std::uint64_t notes_fetched = 0;
  std::uint64_t pictures_received = 0;
  std::uint64_t pictures_sent = 0;
  bool pull_complete = false;
  bool scrub_failed = false;
  bool more_to_fetch = false;
  bool notes_and_tags_changed = false;
  bool stack_changed = false;
};

// Reset at the start of each pull call.
struct PullFetchState {
  std::uint64_t bytes_fetched = 0;  // note file bodies and pictures fetched
  std::uint64_t pictures_fetched = 0;
  std::set<std::string> pictures_looked_at;  // picture hashes
};

struct SyncPassContext {
  SyncStackState state;
  SyncRunReport report;
  Timestamp now{};  // one instant for every age test of the run
  const Store& store;
  CloudDrive& drive;
  std::string stack_id;
  std::string device_id;  // this device's id
  RecoveryMode recovery = RecoveryMode::none;
  bool pictures_listed = false;
  // Filled by the recovery prelude, read by the pull; empty outside a recovery.
  std::set<std::string> recovery_set;
  std::map<std::string, std::set<std::string>> recovery_listing;  // device id -> note ids on the drive
  bool pull_incomplete = false;
  PullFetchState fetch;
};

// One step of the pass: nullopt = finished, a DriveError = stopped with that
// reason, a CoreError = failed.
using PassStep = std::expected<std::optional<DriveError>, CoreError>;

[[nodiscard]] inline PassStep pass_finished() { return std::optional<DriveError>{}; }
[[nodiscard]] inline PassStep pass_stopped(DriveError error) { return std::optional<DriveError>{std::move(error)}; }

// What one pull call came to: stopped with a DriveError, or finished, with
// `more` asking the pass for a second call after its push.
struct PullOutcome {
  std::optional<DriveError> stopped;
  bool more = false;  // meaningful only when not stopped
};
using PullResult = std::expected<PullOutcome, CoreError>;

[[nodiscard]] inline PullResult pull_finished(bool more) { return PullOutcome{std::nullopt, more}; }
[[nodiscard]] inline PullResult pull_stopped(DriveError error) { return PullOutcome{std::move(error), false}; }

}  // namespace quillory
