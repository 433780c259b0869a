// The answers of the sync panel and of the drive accounts: the sync status of
// this PC's stacks and of what each signed-in drive holds, the stacks waiting
// for an answer about deletions from other PCs, the held synced notes, the sync
// options, and each drive's account state.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. `AccountStatus` is tagged by its first key `state`.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/json_writer.h"
#include "core/time/time.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

// The sync state of a stack or of a drive. listing_too_long: a listing of the
// drive passed the bounds a listing keeps and was given up.
enum class SyncState : std::uint8_t { synced, syncing, offline, sign_in, too_new, waiting, failed, listing_too_long };
std::span<const std::string_view> json_enum_names(SyncState);

// One stack of this PC in the sync panel.
struct StackSyncRow {
  std::string stack_id;
  std::string name;
  std::optional<PaperColor> color;
  std::optional<Drive> drive;  // none: the stack does not sync
  std::optional<SyncState> state;
  std::optional<Timestamp> last_synced;
  std::uint32_t notes = 0;
  std::uint32_t conflicts = 0;
  std::optional<std::string> added_from;
};

// A synced stack found on a drive.
struct DriveStack {
  std::string stack_id;
  std::string name;
  std::optional<PaperColor> color;
  std::vector<std::string> from;
  std::uint32_t notes = 0;
};

// What one signed-in drive holds.
struct DriveListing {
  Drive drive = Drive::drive;
  bool looking = false;
  std::vector<DriveStack> stacks;
  std::optional<SyncState> failed;
};

struct SyncStatus {
  bool running = false;
  std::vector<StackSyncRow> stacks;
  std::vector<DriveListing> on_drive;
  bool recycled = false;
};

// Deletions from other PCs waiting for an answer; one device entry per device,
// its name or none.
struct HeldDeletes {
  std::uint32_t notes = 0;
  std::vector<std::optional<std::string>> devices;
};

struct WaitingRow {
  std::string stack_id;
  std::optional<HeldDeletes> deletes;  // none: no deletion waits
  std::uint32_t held = 0;
  std::uint32_t asked = 0;
  bool answered = false;
  bool pending = false;
};
using WaitingStack = WaitingRow;

struct HeldNoteRow {
  std::string note_id;
  std::string stack_id;
  std::string title;
  std::optional<std::string> sealed_by;
  bool copy = false;
};
using HeldNote = HeldNoteRow;

struct SyncOptions {
  bool vault = false;
  bool attachments = false;
};

struct HeldAnswerResult {
  bool backup_not_refreshed = false;
  bool tidy_later = false;
};

// A drive account's state: {"state":"notConnected"}, {"state":"waiting"} or
// {"state":"connected","account":..}.
struct AccountNotConnected {};
struct AccountWaiting {};
struct AccountConnected {
  std::string account;
};
using AccountStatus = std::variant<AccountNotConnected, AccountWaiting, AccountConnected>;

struct AccountEntry {
  Drive drive = Drive::drive;
  AccountStatus status;
};

void json_write(JsonWriter& w, const StackSyncRow& v);
void json_write(JsonWriter& w, const DriveStack& v);
void json_write(JsonWriter& w, const DriveListing& v);
void json_write(JsonWriter& w, const SyncStatus& v);
void json_write(JsonWriter& w, const HeldDeletes& v);
void json_write(JsonWriter& w, const WaitingRow& v);
void json_write(JsonWriter& w, const HeldNoteRow& v);
void json_write(JsonWriter& w, const SyncOptions& v);
void json_write(JsonWriter& w, const HeldAnswerResult& v);
void json_write(JsonWriter& w, const AccountStatus& v);
void json_write(JsonWriter& w, const AccountEntry& v);

}  // namespace quillory
