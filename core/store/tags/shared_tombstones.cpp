#include "core/store/tags/shared_tombstones.h"

#include "core/store/query.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

Status shared_tombstone_put(Connection& conn, TombstoneKind kind, std::string_view key, const Stamp& stamp) {
  const std::string_view word = kind == TombstoneKind::tag_color ? "tag_color" : "smart_stack";
  auto done = execute(conn,
                      "INSERT INTO shared_tombstones (kind, key, stamp) VALUES (?1, ?2, ?3) ON CONFLICT(kind, key) DO "
                      "UPDATE SET stamp = excluded.stamp",
                      {word, key, stamp_to_column_text(stamp)});
  if (!done) return fail(core_error_from_sqlite(std::move(done.error())));
  return {};
}

}  // namespace quillory
