// Store reads of all tags, for the page's tag lists: with or without the
// number of notes each tag is on.
//
// Both answer the tags in name order with ASCII case ignored (apple, Banana,
// cherry). Each is one store read: the connection lock, no transaction; any
// thread of the blocking pool may call them with a shared Store.
#pragma once

#include <cstdint>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/records/tag_record.h"
#include "core/store/store.h"

namespace quillory {

struct TagWithCount {
  Tag tag;
  // Notes carrying the tag that are not in the Trash; archived notes count,
  // since the tag still shows on them.
  std::int64_t notes = 0;

  bool operator==(const TagWithCount&) const = default;
};

[[nodiscard]] Result<std::vector<TagWithCount>> store_read_tags_with_counts(const Store& store);
[[nodiscard]] Result<std::vector<Tag>> store_read_tags(const Store& store);

}  // namespace quillory
