/*
 * Holds the worker's status under one mutex and tells callers whether a write changed anything.
 * The functions lock for themselves, so none may be called with the mutex held: std::mutex cannot
 * be locked twice by one thread. A listing is stored only if the generation read before it began
 * still stands. A deletion question goes round in a circle: a pass records it under a number, the
 * user's answer is kept in the record, the next pass is given that answer, and recording that pass
 * drops the answer once applied.
 */
#include "desktop/sync_worker/sync_worker_status.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quillory::desktop {

namespace {

using Lock = std::lock_guard<std::mutex>;

template <class T>
bool stamped_eq(const DriveStamped<T>& a, const DriveStamped<T>& b) {
  return a.value == b.value && a.stamp == b.stamp;
}

// The next question number; the counter keeps it.
std::uint32_t next_asked(SyncWorkerStatus& s) { return ++s.question_counter; }

}  // namespace

bool drive_stack_eq(const DriveStackRecord& a, const DriveStackRecord& b) {
  if (a.id != b.id || !stamped_eq(a.name, b.name) || !stamped_eq(a.color, b.color) || !stamped_eq(a.theme, b.theme) ||
      !stamped_eq(a.view, b.view) || !stamped_eq(a.claude, b.claude) || a.notes != b.notes ||
      a.devices.size() != b.devices.size()) {
    return false;
  }
  // The sizes are equal by now, so one index serves both. The same devices in another order count
  // as a difference.
  for (std::size_t i = 0; i < a.devices.size(); ++i) {
    const auto& x = a.devices[i];
    const auto& y = b.devices[i];
    if (x.id != y.id || x.name != y.name || x.named != y.named) return false;
  }
  return true;
}

bool status_set_stack_state(SyncWorkerStatus& s, const std::string& stack_id, Drive d, SyncState state) {
  Lock lock(s.mutex);
  // A stack has one entry, whichever drive it syncs to, so a state for another drive replaces the
  // old one.
  auto [it, inserted] = s.stack_states.try_emplace(stack_id, d, state);
  if (inserted) return true;
  const bool changed = it->second != std::pair(d, state);
  it->second = {d, state};
  return changed;
}

bool status_set_account_state(SyncWorkerStatus& s, Drive d, std::optional<SyncState> state) {
  Lock lock(s.mutex);
  // std::exchange hands back the old value; `state` is copied in, not moved, so the comparison
  // still sees it.
  return std::exchange(s.account_states[drive_index(d)], state) != state;
}

bool status_set_running(SyncWorkerStatus& s, bool running) {
  Lock lock(s.mutex);
  return std::exchange(s.running, running) != running;
}

bool status_set_recycled(SyncWorkerStatus& s, bool recycled) {
  Lock lock(s.mutex);
  return std::exchange(s.recycled, recycled) != recycled;
}

bool status_retain_stacks(SyncWorkerStatus& s, const std::set<std::string>& stack_ids) {
  Lock lock(s.mutex);
  // Only the records are pruned; the entries in stack_states stay.
  return std::erase_if(s.stack_records, [&](const auto& entry) { return !stack_ids.contains(entry.first); }) > 0;
}

// Gives the answers to pass on as `answers_in`. None means either no record or a record without
// answers.
std::optional<DeletionAnswer> status_stack_record_get(SyncWorkerStatus& s, const std::string& stack_id) {
  Lock lock(s.mutex);
  auto it = s.stack_records.find(stack_id);
  if (it == s.stack_records.end()) return std::nullopt;
  return it->second.answers;
}

// Takes the old record out and builds a fresh one from what survives and what the pass found. With
// no question, nothing held and no answers left, the stack ends up without a record.
bool status_record_stack_pass(SyncWorkerStatus& s, const std::string& stack_id, Drive d,
                              const std::optional<DeletionAnswer>& answers_in, bool applied,
                              std::optional<DeletesQuestion> question, std::uint32_t held) {
  Lock lock(s.mutex);
  std::optional<StackRecord> old;
  if (auto it = s.stack_records.find(stack_id); it != s.stack_records.end()) {
    old = std::move(it->second);
    s.stack_records.erase(it);
  }
  std::optional<DeletionAnswer> answers = old ? old->answers : std::nullopt;
  bool answered = old && old->answered;
  const std::uint32_t old_asked = old ? old->asked : 0;
  // Answers that differ from what went in came while the pass ran: they stay as they were.
  if (answers == answers_in) {
    // Applied answers are used up. If A went in and the user's later answer made it A plus B, the
    // two differ, this block is skipped and A plus B waits for the next pass.
    if (applied) {
      answered = false;
      answers.reset();
    } else {
      // A new question has to be shown, and status_waiting_rows hides the question of an answered
      // record.
      answered = answered && !question;
    }
  }
  std::optional<StackRecord> fresh;
  if (question) {
    // Even a repeated question gets a new number, so an answer to the earlier one is refused by
    // status_answer_deletes and the record counts as changed.
    fresh = StackRecord{d, std::move(question), next_asked(s), std::move(answers), answered, held};
  } else if (held > 0 || answers) {
    // Leftover answers alone keep the old number, so a pass that alters nothing can compare equal
    // and answer false.
    const std::uint32_t asked = held > 0 ? next_asked(s) : old_asked;
    fresh = StackRecord{d, std::nullopt, asked, std::move(answers), answered, held};
  }
  if (!fresh) return old.has_value();
  // Compared before the move below empties `fresh`.
  const bool changed = !old || !(*old == *fresh);
  s.stack_records.emplace(stack_id, std::move(*fresh));
  return changed;
}

std::uint32_t status_count_capped(std::uint64_t n) {
  // The minimum is taken in 64 bits before narrowing: 4294967296 becomes 4294967295, where a bare
  // cast would give 0.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<DeletesQuestion> status_question_of(const SyncRunReport& report) {
  if (!report.kept_pull_record) return std::nullopt;
  const HeldDeletions& held = *report.kept_pull_record;
  // The count is capped but the id list is whole, since an answer must name each note.
  DeletesQuestion question{status_count_capped(held.notes.size()), {}, held.notes};
  for (const auto& device : held.devices) question.devices.push_back(device.name);
  return question;
}

bool status_record_stack_report(SyncWorkerStatus& s, const std::string& stack_id, Drive d,
                                const std::optional<DeletionAnswer>& answers_in, const SyncRunReport& report,
                                std::uint32_t held) {
  return status_record_stack_pass(s, stack_id, d, answers_in, report.pull_complete, status_question_of(report), held);
}

std::uint64_t status_listing_generation(SyncWorkerStatus& s, Drive d) {
  Lock lock(s.mutex);
  return s.listing_generations[drive_index(d)];
}

bool status_set_listing(SyncWorkerStatus& s, Drive d, std::uint64_t generation, std::vector<DriveStackRecord> list) {
  Lock lock(s.mutex);
  const auto i = drive_index(d);
  // If the listing began at generation 3 and the drive was forgotten meanwhile, the generation is
  // now 4 and the late result is dropped.
  if (s.listing_generations[i] != generation) return false;
  auto& slot = s.listings[i];
  bool changed = !slot || slot->size() != list.size();
  // `!changed` also guards the access: the loop body runs only when a listing exists and has the
  // same length.
  for (std::size_t k = 0; !changed && k < list.size(); ++k) changed = !drive_stack_eq((*slot)[k], list[k]);
  slot = std::move(list);
  return changed;
}

bool status_set_listing_state(SyncWorkerStatus& s, Drive d, std::uint64_t generation,
                              std::optional<SyncState> state) {
  Lock lock(s.mutex);
  const auto i = drive_index(d);
  if (s.listing_generations[i] != generation) return false;
  return std::exchange(s.listing_states[i], state) != state;
}

bool status_forget_drive(SyncWorkerStatus& s, Drive d) {
  Lock lock(s.mutex);
  const auto i = drive_index(d);
  ++s.listing_generations[i];
  s.listing_states[i].reset();
  const bool had = s.listings[i].has_value();
  s.listings[i].reset();
  return had;
}

bool worker_note_sign_in(SyncWorkerStatus& s, Drive d) {
  Lock lock(s.mutex);
  const auto i = drive_index(d);
  ++s.listing_generations[i];
  // Other listing states stay, as does the listing itself; the generation has gone up either way.
  if (s.listing_states[i] != SyncState::sign_in) return false;
  s.listing_states[i].reset();
  return true;
}

std::optional<SyncState> status_stack_state_get(SyncWorkerStatus& s, const std::string& stack_id, Drive d) {
  Lock lock(s.mutex);
  auto it = s.stack_states.find(stack_id);
  // A state recorded for another drive counts as none.
  if (it == s.stack_states.end() || it->second.first != d) return std::nullopt;
  return it->second.second;
}

DriveOffer status_drive_offer(SyncWorkerStatus& s, Drive d, const std::set<std::string>& own_stack_ids) {
  Lock lock(s.mutex);
  const auto i = drive_index(d);
  DriveOffer offer;
  offer.failed = s.listing_states[i];
  // A failed listing leaves the drive unlisted: it is still being looked at,
  // and `failed` says why the last look did not succeed.
  if (!s.listings[i]) {
    offer.looking = true;
    return offer;
  }
  for (const auto& stack : *s.listings[i]) {
    if (!own_stack_ids.contains(stack.id)) offer.stacks.push_back(stack);
  }
  return offer;
}

bool status_stack_drive_set(SyncWorkerStatus& s, const std::string& stack_id, std::optional<Drive> d) {
  Lock lock(s.mutex);
  if (!d) {
    // Two separate statements, because joining the calls with || would skip the second erase
    // whenever the first removed something.
    const bool had_state = s.stack_states.erase(stack_id) > 0;
    const bool had_record = s.stack_records.erase(stack_id) > 0;
    return had_state || had_record;
  }
  const SyncState state = s.account_states[drive_index(*d)].value_or(SyncState::syncing);
  auto [it, inserted] = s.stack_states.try_emplace(stack_id, *d, state);
  if (inserted) return true;
  const bool changed = it->second != std::pair(*d, state);
  it->second = {*d, state};
  return changed;
}

std::optional<DriveStackRecord> status_listing_entry(SyncWorkerStatus& s, Drive d, const std::string& stack_id) {
  Lock lock(s.mutex);
  const auto& listing = s.listings[drive_index(d)];
  if (!listing) return std::nullopt;
  for (const auto& entry : *listing) {
    if (entry.id == stack_id) return entry;
  }
  return std::nullopt;
}

std::vector<WaitingRow> status_waiting_rows(SyncWorkerStatus& s,
                                            const std::unordered_map<std::string, Drive>& syncing) {
  std::vector<WaitingRow> rows;
  {
    Lock lock(s.mutex);
    for (const auto& [id, record] : s.stack_records) {
      const auto it = syncing.find(id);
      // Skips stacks that no longer sync or have moved to another drive since the record was made.
      if (it == syncing.end() || it->second != record.drive) continue;
      std::optional<HeldDeletes> deletes;
      if (record.question && !record.answered) deletes = HeldDeletes{record.question->notes, record.question->devices};
      rows.push_back({id, std::move(deletes), record.held, record.asked, record.answered, record.answers.has_value()});
    }
  }
  // The map has no fixed order, so the rows are sorted; they are copies, so this needs no lock.
  std::ranges::sort(rows, {}, &WaitingRow::stack_id);
  return rows;
}

bool status_answer_deletes(SyncWorkerStatus& s, const std::string& stack_id, Drive d, std::uint32_t asked,
                           bool keep) {
  Lock lock(s.mutex);
  const auto it = s.stack_records.find(stack_id);
  if (it == s.stack_records.end()) return false;
  StackRecord& record = it->second;
  // The number ties the answer to the question the user saw: if a pass has since asked number 5,
  // an answer to 4 changes nothing.
  if (record.drive != d || !record.question || record.asked != asked) return false;
  DeletionAnswer answer;
  (keep ? answer.keep : answer.release) = record.question->note_ids;
  record.answers = deletion_answer_merge(record.answers, answer);
  // The question stays in the record, hidden by this flag, until a later pass replaces the record.
  record.answered = true;
  return true;
}

}  // namespace quillory::desktop
