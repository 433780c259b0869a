#include "core/notes/bulk/note_ids_check.h"

#include <string_view>
#include <unordered_set>

namespace quillory {

Status note_ids_check(std::span<const std::string> note_ids) {
  auto refuse = [] { return fail(CoreError::invalid_input("Choose between 1 and 10,000 distinct notes.")); };
  // The length is checked before the set is built, so an oversized list costs
  // nothing to refuse.
  if (note_ids.empty() || note_ids.size() > kNoteIdsMax) return refuse();
  std::unordered_set<std::string_view> seen;
  seen.reserve(note_ids.size());
  for (const std::string& id : note_ids) {
    if (!seen.insert(id).second) return refuse();
  }
  return {};
}

}  // namespace quillory
