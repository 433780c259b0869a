/*
 * Builds the listing in three steps on one connection: it checks that the stack exists, selects
 * the live notes with a flag for the sealed ones, then loads the bodies of the rest in one batch.
 * The query alone decides the export order. The batch load answers with a lookup by id, so the id
 * list is walked a second time to put the bodies back into that order.
 */
#include "core/notes/bulk/stack_export_listing.h"

#include <utility>

#include "core/store/import_pending.h"
#include "core/store/stacks/stack_rows.h"
#include "core/notes/body_load.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

namespace {

constexpr std::string_view kLiveNotes =
    "SELECT n.id, EXISTS(SELECT 1 FROM vault_entries v WHERE v.note_id = n.id) FROM notes n "
    "WHERE n.stack_id = ?1 AND n.deleted_at IS NULL AND n.archived_at IS NULL AND " QUILLORY_NOTE_SHOWN("n") " "
    "ORDER BY n.created_at ASC, n.id ASC";

struct LiveNote {
  std::string id;
  bool sealed = false;
};

SqlResult<LiveNote> live_note_from_row(const Row& row) {
  QUILLORY_TRY_ASSIGN(auto id, row.text(0));
  QUILLORY_TRY_ASSIGN(auto sealed, row.boolean(1));
  return LiveNote{std::move(id), sealed};
}

Result<StackExportListing> listing_body(Connection& conn, std::string_view device_id, std::string_view stack_id) {
  QUILLORY_TRY_ASSIGN(auto known, store_stack_exists(conn, stack_id));
  if (!known) return fail(CoreError::not_found());

  QUILLORY_TRY_ASSIGN(auto live, query_rows(conn, kLiveNotes, {stack_id}, live_note_from_row));

  StackExportListing listing;
  std::vector<std::string> kept;
  kept.reserve(live.size());
  for (LiveNote& note : live) {
    // A sealed note has no body row, so keeping its id would make the lookup below fail the whole
    // listing.
    if (note.sealed) {
      ++listing.sealed_count;
    } else {
      kept.push_back(std::move(note.id));
    }
  }

  QUILLORY_TRY_ASSIGN(auto bodies, store_bodies_load(conn, device_id, kept));
  listing.notes.reserve(kept.size());
  for (std::string& id : kept) {
    auto found = bodies.find(id);
    // Failing here also rolls back the bodies that the load has just rewritten.
    if (found == bodies.end()) return fail(CoreError::not_found());
    listing.notes.push_back(StackExportEntry{std::move(id), std::move(found->second)});
  }
  return listing;
}

}  // namespace

Result<StackExportListing> export_stack_tx(const Store& store, std::string_view stack_id) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) { return listing_body(conn, device, stack_id); });
}

}  // namespace quillory
