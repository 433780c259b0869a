/*
 * These steps edit the fetched notes inside the per-PC records in place, or only read them to
 * gather candidates. A deferred file moves to its record's retry map, while a dropped tombstone
 * leaves no retry entry.
 */
#include "core/sync/cycle/pull_prepare.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "core/sync/stamped.h"

namespace quillory {

namespace {


}  // namespace

// The two tombstone steps below test only is_tombstone(), so to them a withdrawn body is a live
// copy.
bool sync_file_removes_note(const NoteFile& file) {
  return file.is_tombstone() || body_is_withdrawn(file.body.value);
}

void sync_pull_defer_tombstones(std::vector<DevicePull>& pulls, const std::set<std::string>& recovery_set) {
  std::set<std::string> waiting_recovery;
  for (DevicePull& pull : pulls) {
    std::erase_if(pull.notes, [&](const NoteFile& file) {
      if (!file.is_tombstone()) return false;
      if (recovery_set.contains(file.id)) waiting_recovery.insert(file.id);
      const auto applied = pull.applied.find(file.id);
      // A tombstone fetched for seq 12 is owed under 12 again; one with no entry in applied is
      // owed without a seq.
      pull.retry[file.id] = applied != pull.applied.end() ? applied->second : std::nullopt;
      return true;
    });
  }
  // A second pass is needed because a copy of the note may sit in a record before the one with the
  // tombstone.
  if (waiting_recovery.empty()) return;
  for (DevicePull& pull : pulls) {
    std::erase_if(pull.notes, [&](const NoteFile& file) {
      if (!waiting_recovery.contains(file.id)) return false;
      pull.retry[file.id] = std::nullopt;
      return true;
    });
  }
}

void sync_pull_drop_obsolete_tombstones(std::vector<DevicePull>& pulls) {
  // Gathered from all records before anything is erased, so record order does not matter. One live
  // version must cover the tombstone alone: {a:3, b:1} covers {a:3}, but {a:3} and {b:1} together
  // do not cover {a:3, b:1}.
  std::map<std::string, std::vector<VersionVector>> live;
  for (const DevicePull& pull : pulls) {
    for (const NoteFile& file : pull.notes) {
      if (!file.is_tombstone()) live[file.id].push_back(file.vv);
    }
  }
  if (live.empty()) return;
  for (DevicePull& pull : pulls) {
    std::erase_if(pull.notes, [&](const NoteFile& file) {
      if (!file.is_tombstone()) return false;
      const auto found = live.find(file.id);
      return found != live.end() && std::ranges::any_of(found->second, [&](const VersionVector& vv) {
               return version_vector_covers(vv, file.vv);
             });
    });
  }
}

std::map<std::string, std::set<std::string>> sync_pull_removal_candidates(
    const std::vector<DevicePull>& pulls, const std::optional<DeletionAnswer>& answer) {
  std::map<std::string, std::set<std::string>> candidates;
  // One look-up per file, however many notes the user answered for.
  std::unordered_set<std::string_view> answered;
  // The set holds views into the answer's own strings, so it must not outlive the answer.
  if (answer) {
    answered.reserve(answer->keep.size() + answer->release.size());
    answered.insert(answer->keep.begin(), answer->keep.end());
    answered.insert(answer->release.begin(), answer->release.end());
  }
  for (const DevicePull& pull : pulls) {
    if (pull.own) continue;
    for (const NoteFile& file : pull.notes) {
      if (!sync_file_removes_note(file)) continue;
      if (answered.contains(file.id)) continue;
      candidates[file.id].insert(pull.device);
    }
  }
  return candidates;
}

}  // namespace quillory
