// Link title rows deleted by URL.
#include "core/link_titles/link_meta_forget.h"

#include <algorithm>
#include <cstddef>

#include "core/store/query.h"
#include "core/store/sql_lists.h"

namespace quillory {

namespace {

// Statements bind at most this many URLs, one "?" each.
constexpr std::size_t kSliceUrls = 250;

std::string delete_sql(std::size_t n) { return "DELETE FROM link_meta WHERE url IN (" + sql_placeholders(n) + ")"; }

}  // namespace

Result<std::uint64_t> link_meta_delete_urls(Connection& conn, std::span<const std::string> urls) {
  std::uint64_t deleted = 0;
  while (!urls.empty()) {
    const std::span<const std::string> slice = urls.first(std::min(urls.size(), kSliceUrls));
    QUILLORY_TRY_ASSIGN(const std::int64_t n, exec_changes(conn, delete_sql(slice.size()), Params(slice)));
    deleted += static_cast<std::uint64_t>(n);
    urls = urls.subspan(slice.size());
  }
  return deleted;
}

}  // namespace quillory
