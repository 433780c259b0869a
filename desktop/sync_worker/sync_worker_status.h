// SyncWorkerStatus: everything the sync worker knows that the page may ask
// about — each synced stack's state, each drive's account and listing state,
// the stacks found on each drive, the deletion question each stack waits on,
// and whether a run is under way. The worker thread writes it; the sync and
// account commands read it or change small parts of it. Nothing is stored: it
// starts empty at every launch.
//
// One mutex guards it all; every operation takes it for its own short step,
// never across a store or drive operation. Operations answering "changed" tell
// the caller to announce "data-changed" for sync.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/store/stacks/stack_drive.h"
#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/pass_context.h"
#include "desktop/payloads/answers/sync_answers.h"

namespace quillory::desktop {

inline constexpr std::size_t kDriveCount = 2;
[[nodiscard]] inline std::size_t drive_index(Drive d) { return static_cast<std::size_t>(d); }
inline constexpr std::array<Drive, kDriveCount> kDrives = {Drive::drive, Drive::onedrive};

// The drive a stack's sync target names; none for off.
[[nodiscard]] inline std::optional<Drive> drive_of_sync(StackSync sync) {
  if (sync == StackSync::drive) return Drive::drive;
  if (sync == StackSync::onedrive) return Drive::onedrive;
  return std::nullopt;
}
[[nodiscard]] inline StackSync stack_sync_of(Drive d) { return d == Drive::drive ? StackSync::drive : StackSync::onedrive; }

// A stack's deletion question: how many notes other PCs deleted (capped at
// the largest 32-bit count), the PCs' names, and the ids of those notes, which
// an answer puts in its keep or delete list.
struct DeletesQuestion {
  std::uint32_t notes = 0;
  std::vector<std::optional<std::string>> devices;
  std::vector<std::string> note_ids;
  bool operator==(const DeletesQuestion&) const = default;
};

struct StackRecord {
  Drive drive = Drive::drive;
  std::optional<DeletesQuestion> question;
  std::uint32_t asked = 0;
  std::optional<DeletionAnswer> answers;  // the user's answers not yet applied by a pass
  bool answered = false;
  std::uint32_t held = 0;
  bool operator==(const StackRecord&) const = default;
};

// What `status_drive_offer` answers for one drive.
struct DriveOffer {
  std::vector<DriveStackRecord> stacks;  // the listing minus this PC's stacks
  bool looking = false;                  // not listed since start-up or sign-in
  std::optional<SyncState> failed;
};

struct SyncWorkerStatus {
  std::mutex mutex;
  std::array<std::optional<std::vector<DriveStackRecord>>, kDriveCount> listings;
  std::unordered_map<std::string, std::pair<Drive, SyncState>> stack_states;
  std::unordered_map<std::string, StackRecord> stack_records;
  std::array<std::uint64_t, kDriveCount> listing_generations{};
  std::uint32_t question_counter = 0;
  std::array<std::optional<SyncState>, kDriveCount> account_states;
  std::array<std::optional<SyncState>, kDriveCount> listing_states;
  bool running = false;
  bool recycled = false;
};

// Two listing records are equal when every field is.
[[nodiscard]] bool drive_stack_eq(const DriveStackRecord& a, const DriveStackRecord& b);

[[nodiscard]] bool status_set_stack_state(SyncWorkerStatus& s, const std::string& stack_id, Drive d, SyncState state);
[[nodiscard]] bool status_set_account_state(SyncWorkerStatus& s, Drive d, std::optional<SyncState> state);
[[nodiscard]] bool status_set_running(SyncWorkerStatus& s, bool running);
[[nodiscard]] bool status_set_recycled(SyncWorkerStatus& s, bool recycled);
// Drops every record whose stack is not in the set.
[[nodiscard]] bool status_retain_stacks(SyncWorkerStatus& s, const std::set<std::string>& stack_ids);
[[nodiscard]] std::optional<DeletionAnswer> status_stack_record_get(SyncWorkerStatus& s, const std::string& stack_id);
// Records one pass of the stack: `answers_in` went into it, `applied` says it
// applied them; see the .cpp for what survives.
[[nodiscard]] bool status_record_stack_pass(SyncWorkerStatus& s, const std::string& stack_id, Drive d,
                                            const std::optional<DeletionAnswer>& answers_in, bool applied,
                                            std::optional<DeletesQuestion> question, std::uint32_t held);
// A count as the status keeps it: capped at the largest 32-bit count.
[[nodiscard]] std::uint32_t status_count_capped(std::uint64_t n);
// The deletion question a pass's report asks the user, if any.
[[nodiscard]] std::optional<DeletesQuestion> status_question_of(const SyncRunReport& report);
// Records a pass that ran to its end (no stop reason) with `answers_in` given:
// its question, and the answers applied only when the report says its pull
// took them in; a pull that put the deletions off keeps them for a later pass.
[[nodiscard]] bool status_record_stack_report(SyncWorkerStatus& s, const std::string& stack_id, Drive d,
                                              const std::optional<DeletionAnswer>& answers_in,
                                              const SyncRunReport& report, std::uint32_t held);
[[nodiscard]] std::uint64_t status_listing_generation(SyncWorkerStatus& s, Drive d);
// Both store only while the drive's generation is still `generation`.
[[nodiscard]] bool status_set_listing(SyncWorkerStatus& s, Drive d, std::uint64_t generation,
                                      std::vector<DriveStackRecord> list);
[[nodiscard]] bool status_set_listing_state(SyncWorkerStatus& s, Drive d, std::uint64_t generation,
                                            std::optional<SyncState> state);
// The account went: a listing under way is dropped when it returns.
[[nodiscard]] bool status_forget_drive(SyncWorkerStatus& s, Drive d);
// A new sign-in: a listing under way is dropped, a signIn listing state cleared.
[[nodiscard]] bool worker_note_sign_in(SyncWorkerStatus& s, Drive d);
[[nodiscard]] std::optional<SyncState> status_stack_state_get(SyncWorkerStatus& s, const std::string& stack_id,
                                                              Drive d);
[[nodiscard]] DriveOffer status_drive_offer(SyncWorkerStatus& s, Drive d, const std::set<std::string>& own_stack_ids);
// A joined stack shows its drive's account state (or syncing); with no drive
// the stack's state and record go (its sync target was turned off).
[[nodiscard]] bool status_stack_drive_set(SyncWorkerStatus& s, const std::string& stack_id, std::optional<Drive> d);

// The first entry of the drive's listing whose id equals `stack_id` byte for
// byte; none while the drive has no listing.
[[nodiscard]] std::optional<DriveStackRecord> status_listing_entry(SyncWorkerStatus& s, Drive d,
                                                                   const std::string& stack_id);

// What waits for the user, one row per record of a stack that still syncs to
// the record's drive (`syncing`: stack id -> drive), sorted by stack id.
[[nodiscard]] std::vector<WaitingRow> status_waiting_rows(SyncWorkerStatus& s,
                                                          const std::unordered_map<std::string, Drive>& syncing);

// Records the user's answer to the stack's deletion question numbered
// `asked`: every note of the question goes to the keep list (`keep`) or the
// delete list, merged over earlier answers; the record counts as answered.
// False, with nothing changed, unless the stack has a record for drive `d`
// holding a question numbered `asked`.
[[nodiscard]] bool status_answer_deletes(SyncWorkerStatus& s, const std::string& stack_id, Drive d,
                                         std::uint32_t asked, bool keep);

}  // namespace quillory::desktop
