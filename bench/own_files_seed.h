// Bench support for the sync benches: a synced stack whose notes this PC has
// already written to the drive, put straight into the store (a bare note row
// and a sync_note row whose file_ref names this PC's file), without the
// change log a real push would have emptied.
#pragma once

#include <string>

#include "bench/sync_ids.h"
#include "core/store/query.h"

namespace quillory::bench {

// `notes` notes of `stack` (ids note_id(0) on), their files written by
// `device` under seqs 1 on, `per_seq` files to a seq.
[[nodiscard]] inline Status seed_own_files(Connection& c, const char* stack, const std::string& device, int notes,
                                           int per_seq) {
  QUILLORY_TRY(exec(c, "UPDATE stacks SET sync = 'drive' WHERE id = ?1", {stack}));
  for (int i = 0; i < notes; ++i) {
    const std::string id = note_id(i);
    QUILLORY_TRY(exec(c,
                      "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, ?2, "
                      "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                      {id, stack}));
    QUILLORY_TRY(exec(c, "INSERT INTO sync_note (stack_id, note_id, base, file_ref) VALUES (?1, ?2, ?3, ?4)",
                      {stack, id, R"({"id":")" + id + R"("})",
                       R"({"seq":)" + std::to_string(i / per_seq + 1) + R"(,"vv":{")" + device +
                           R"(":"2026-01-01T00:00:00.000Z"},"plain":true})"}));
  }
  return exec(c, "DELETE FROM change_log", {});
}

}  // namespace quillory::bench
