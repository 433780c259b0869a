/*
 * Works out whether a merged tag list must be replaced by a joined one, without touching the
 * store. sync_tags_after_merge first asks concurrent_since_base whether both edits grew from the
 * synced list unseen by each other, then builds the list with join_against, and finally adds the
 * mark or drops a result that changes nothing.
 */
#include "core/sync/cycle/revival_tags.h"

#include <algorithm>

#include "core/detection/unicode_scan.h"
#include "core/sync/cycle/conflict_copy.h"
#include "core/sync/cycle/stamped_merge.h"

namespace quillory {

namespace {

// Ignores case for ASCII letters only.
bool has_name(const std::vector<std::string>& list, const std::string& name) {
  return std::ranges::any_of(list, [&](const std::string& t) { return detect::ascii_iequals(t, name); });
}

// Compares as sets: order, ASCII case and repeats do not count.
bool same_names(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::ranges::all_of(a, [&](const std::string& t) { return has_name(b, t); }) &&
         std::ranges::all_of(b, [&](const std::string& t) { return has_name(a, t); });
}

// `base` with every name either side removed taken out and every name either
// side added put in, in the order the sides list them.
std::vector<std::string> join_against(const std::vector<std::string>& base, const std::vector<std::string>& ours,
                                      const std::vector<std::string>& theirs) {
  // Base {keep, old}, ours {keep, old, conflict} and theirs {keep, added} give {keep, conflict,
  // added}: old goes because theirs lacks it. Swapping the sides changes the order of the added
  // names.
  std::vector<std::string> out;
  for (const auto& t : base) {
    if (has_name(ours, t) && has_name(theirs, t) && !has_name(out, t)) out.push_back(t);
  }
  for (const auto* side : {&ours, &theirs}) {
    for (const auto& t : *side) {
      if (!has_name(base, t) && !has_name(out, t)) out.push_back(t);
    }
  }
  return out;
}

// Two tag edits that had not seen each other, both made after the base's list.
bool concurrent_since_base(const NoteFile& local, const NoteFile& pulled, const NoteFile& base) {
  const auto& ours = local.tags.stamp;
  const auto& theirs = pulled.tags.stamp;
  const auto& common = base.tags.stamp;
  // Without all three stamps the order of the edits cannot be told, so no join is made.
  if (!ours || !theirs || !common) return false;
  return !vv_covers(local.vv, theirs) && !vv_covers(pulled.vv, ours) && vv_covers(local.vv, common) &&
         vv_covers(pulled.vv, common);
}

}  // namespace

std::optional<std::vector<std::string>> sync_tags_after_merge(const NoteFile& local, const NoteFile& pulled,
                                                              const NoteFile* base,
                                                              const std::vector<std::string>& merged,
                                                              bool revived) {
  const bool one_marked = tags_have_conflict(local.tags.value) != tags_have_conflict(pulled.tags.value);
  // The null test must come first, as base is dereferenced last.
  const bool join = base != nullptr && (revived || one_marked) && concurrent_since_base(local, pulled, *base);
  std::vector<std::string> tags = join ? join_against(base->tags.value, local.tags.value, pulled.tags.value) : merged;
  if (revived) {
    tags_add_conflict(tags);
    return tags;
  }
  // Returning none for equal names avoids writing a change that would alter nothing.
  if (!join || same_names(tags, merged)) return std::nullopt;
  return tags;
}

}  // namespace quillory
