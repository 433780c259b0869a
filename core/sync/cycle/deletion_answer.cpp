/*
 * Lets the newest answer win for each note by taking every id it names out of the stored lists
 * before its own lists are added.
 */
#include "core/sync/cycle/deletion_answer.h"

#include <algorithm>
#include <set>

namespace quillory {

namespace {

void sort_unique(std::vector<std::string>& ids) {
  std::ranges::sort(ids);
  // Only neighbouring repeats are found, so the sort must come first.
  const auto repeats = std::ranges::unique(ids);
  ids.erase(repeats.begin(), repeats.end());
}

}  // namespace

DeletionAnswer deletion_answer_merge(const std::optional<DeletionAnswer>& stored, const DeletionAnswer& answer) {
  if (!stored) return answer;
  // Both new lists share one set: stored keep {a, b} with a new release {b} gives keep {a},
  // release {b}.
  std::set<std::string> named(answer.keep.begin(), answer.keep.end());
  named.insert(answer.release.begin(), answer.release.end());
  DeletionAnswer out;
  for (const auto& id : stored->keep) {
    if (!named.contains(id)) out.keep.push_back(id);
  }
  for (const auto& id : stored->release) {
    if (!named.contains(id)) out.release.push_back(id);
  }
  out.keep.insert(out.keep.end(), answer.keep.begin(), answer.keep.end());
  out.release.insert(out.release.end(), answer.release.begin(), answer.release.end());
  sort_unique(out.keep);
  sort_unique(out.release);
  return out;
}

}  // namespace quillory
