/*
 * Loads the whole smart stack list, swaps the tag and stamp of each entry that matches an old
 * name, and writes the list back once if anything changed. Load failures other than an invalid
 * list reach the caller.
 */
#include "core/smart_stacks/smart_stack_tags.h"

#include <algorithm>
#include <optional>

#include "core/smart_stacks/smart_stack_store.h"
#include "core/store/stacks/stack_writes.h"
#include "core/text/unicode.h"

namespace quillory {

Status smart_stacks_retarget_tag(Connection& conn, std::span<const std::string> old_names, std::string_view new_name,
                                 const Stamp& stamp) {
  if (old_names.empty()) return {};
  auto list = smart_stacks_load(conn);
  if (!list) {
    if (list.error().code() == ErrorCode::invalid_input) return {};  // an invalid stored list stays as it is
    return fail(std::move(list.error()));
  }
  // Worked out once for all entries. An invalid new name gives an empty optional, so the
  // assignment below clears the matching tags.
  const std::optional<std::string> replacement = text_short_name_valid(new_name);
  bool changed = false;
  for (auto& entry : *list) {
    std::optional<std::string>& tag = entry.stack.tag;
    if (!tag) continue;
    const bool matches =
        std::ranges::any_of(old_names, [&](const std::string& old) { return tag_name_ascii_equal(*tag, old); });
    if (!matches) continue;
    tag = replacement;
    entry.stamp = stamp;
    changed = true;
  }
  if (!changed) return {};
  return smart_stacks_write(conn, *list);
}

}  // namespace quillory
