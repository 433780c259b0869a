// The sealed-note flag set on a list of pictures.
#include "core/attachments/attachment_sealed_flags.h"

#include <algorithm>
#include <cstddef>

#include "core/store/query.h"

namespace quillory {

namespace {

// Statements bind at most this many hashes, one "?" each.
constexpr std::size_t kSliceHashes = 250;

std::string flag_sql(std::size_t n) {
  std::string sql = "UPDATE attachments SET in_sealed_note = 1 WHERE hash IN (";
  for (std::size_t i = 0; i < n; ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  return sql;
}

}  // namespace

Status attachments_mark_in_sealed_note(Connection& conn, std::span<const std::string> hashes) {
  while (!hashes.empty()) {
    const std::span<const std::string> slice = hashes.first(std::min(hashes.size(), kSliceHashes));
    QUILLORY_TRY(exec(conn, flag_sql(slice.size()), Params(slice)));
    hashes = hashes.subspan(slice.size());
  }
  return {};
}

}  // namespace quillory
