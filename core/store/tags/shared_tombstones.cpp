/*
 * Keeps removal stamps as JSON text in shared_tombstones, one row per kind and key. Reading,
 * deleting and writing turn the kind into its stored word through the same function, so a
 * tombstone put under one kind is not met by calls for the other. A put replaces the stamp without
 * comparing it with the one already there.
 */
#include "core/store/tags/shared_tombstones.h"

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

namespace {

// The words are stored in the table, so changing one would leave existing rows unmatched. Whatever
// is not tag_color becomes smart_stack, so a further kind needs its own case.
std::string_view kind_word(TombstoneKind kind) { return kind == TombstoneKind::tag_color ? "tag_color" : "smart_stack"; }

}  // namespace

Result<std::map<std::string, Stamp>> shared_tombstones_read(Connection& conn, TombstoneKind kind) {
  std::map<std::string, Stamp> out;
  QUILLORY_TRY(query_each(conn, "SELECT key, stamp FROM shared_tombstones WHERE kind = ?1", {kind_word(kind)},
                          [&out](const Row& r) -> SqlStatus {
                            QUILLORY_TRY_ASSIGN(auto key, r.lenient_text(0));
                            QUILLORY_TRY_ASSIGN(auto stamp, r.lenient_text(1));
                            // Success moves on to the next row, so one unreadable row does not
                            // fail the whole read.
                            if (!key || !stamp) return {};
                            if (auto s = stamp_from_json(*stamp)) out.insert_or_assign(std::move(*key), std::move(*s));
                            return {};
                          }));
  return out;
}

Status shared_tombstone_delete(Connection& conn, TombstoneKind kind, std::string_view key) {
  return exec(conn, "DELETE FROM shared_tombstones WHERE kind = ?1 AND key = ?2", {kind_word(kind), key});
}

Status shared_tombstone_put(Connection& conn, TombstoneKind kind, std::string_view key, const Stamp& stamp) {
  const std::string_view word = kind_word(kind);
  QUILLORY_TRY(execute(conn,
                       "INSERT INTO shared_tombstones (kind, key, stamp) VALUES (?1, ?2, ?3) ON CONFLICT(kind, key) DO "
                       "UPDATE SET stamp = excluded.stamp",
                       {word, key, stamp_to_column_text(stamp)}));
  return {};
}

}  // namespace quillory
