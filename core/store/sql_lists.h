// Lists bound one "?" per item: the placeholder text and the slices of a
// list, for statements that take lists of ids, hashes or URLs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/store/sql_value.h"

namespace quillory {

// "?,?,...,?" with `n` placeholders.
[[nodiscard]] inline std::string sql_placeholders(std::size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += '?';
  }
  return out;
}

// Calls `f(slice)` for consecutive slices of at most `chunk` items, in order;
// stops at the first failure and answers it.
template <class F>
[[nodiscard]] auto for_each_chunk(std::span<const std::string> ids, std::size_t chunk, F&& f) -> decltype(f(ids)) {
  for (std::size_t at = 0; at < ids.size(); at += chunk) {
    auto slice = ids.subspan(at, std::min(chunk, ids.size() - at));
    if (auto r = f(slice); !r) return r;
  }
  return {};
}

}  // namespace quillory
