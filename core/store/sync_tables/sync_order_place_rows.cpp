/*
 * Keeps one place per stack and note. A put touches just the named note, so writing a shorter
 * order without clearing the stack first leaves the omitted notes with their old places.
 */
#include "core/store/sync_tables/sync_order_place_rows.h"

#include "core/store/query.h"

namespace quillory {

Status sync_order_places_clear(Connection& conn, std::string_view stack_id) {
  return exec(conn, "DELETE FROM sync_order_place WHERE stack_id = ?1", {stack_id});
}

Status sync_order_place_put(Connection& conn, std::string_view stack_id, std::string_view note_id,
                            std::int64_t place) {
  return exec(conn,
              "INSERT INTO sync_order_place (stack_id, note_id, place) VALUES (?1, ?2, ?3) "
              "ON CONFLICT(stack_id, note_id) DO UPDATE SET place = excluded.place",
              {stack_id, note_id, place});
}

}  // namespace quillory
