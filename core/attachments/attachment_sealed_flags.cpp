// The sealed-note flag set on a list of pictures.
#include "core/attachments/attachment_sealed_flags.h"

#include <algorithm>
#include <cstddef>

#include "core/store/query.h"
#include "core/store/sql_lists.h"

namespace quillory {

namespace {

// Statements bind at most this many hashes, one "?" each.
constexpr std::size_t kSliceHashes = 250;

std::string flag_sql(std::size_t n) {
  return "UPDATE attachments SET in_sealed_note = 1 WHERE hash IN (" + sql_placeholders(n) + ")";
}

}  // namespace

Status attachments_mark_in_sealed_note(Connection& conn, std::span<const std::string> hashes) {
  return for_each_chunk(hashes, kSliceHashes, [&](std::span<const std::string> slice) {
    return exec(conn, flag_sql(slice.size()), Params(slice));
  });
}

}  // namespace quillory
