// StackFilters: a stack's saved stream filter, sort and tag, and the two ways
// its `filters` column is handled.
//
// The column holds a JSON object with "filter", "sort" and, when a tag is set,
// "tag". Other members that another version wrote survive every rewrite, so
// the column is edited as a generic object (keys sorted) rather than
// rewritten from the record. Reading it never fails: a damaged value reads as
// the defaults (all, newest, no tag), and a stored archived or trash filter
// reads as all, since a stack's saved view never opens on the archive or the
// trash.
//
// Pure functions; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_error.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/json/store_enums.h"

namespace quillory {

struct StackFilters {
  StreamFilter filter = StreamFilter::all;
  StreamSort sort = StreamSort::newest;
  std::optional<std::string> tag;

  bool operator==(const StackFilters&) const = default;
};

// The record form: "filter" and "sort" required, "tag" optional (left out
// when absent on writing).
[[nodiscard]] JsonStatus json_read(const JsonView& v, StackFilters& out);
void json_write(JsonWriter& w, const StackFilters& filters);
void stack_filters_write_json(JsonWriter& w, const StackFilters& filters);

// The filters a stored column text stands for (never fails; see above). The
// tag counts only when it passes the short-name rule, and is kept trimmed.
[[nodiscard]] StackFilters stack_filters_from_text(std::string_view stored);

// The stored text rewritten with new filters: "filter" and "sort" set, "tag"
// set or removed, every other member kept; compact, keys in byte order.
[[nodiscard]] std::string stack_filters_merge_text(std::string_view stored, const StackFilters& filters);

}  // namespace quillory
