/*
 * Reads a path's stored chunks and stacks into one state, which the import matches its new chunks
 * against, and later tells whether that state still stands. Callers load the state first, test the
 * plan's stack choice against it, and compare it again inside the writing transaction, loading
 * afresh if it no longer holds. The functions keep nothing between calls, so the connection's
 * transaction decides how consistent the separate queries are.
 */
#include "core/import/plan/file_import_state.h"

#include "core/settings/detection_settings.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// Import chunks are judged long from 400 characters on.
constexpr std::uint64_t kImportLongThreshold = 400;

// The inner join means a path whose stack row is gone reads as having no remembered stack.
constexpr std::string_view kRememberedSql =
    "SELECT f.stack_id, s.archived_at IS NOT NULL FROM import_files f JOIN stacks s ON s.id = f.stack_id WHERE "
    "f.path = ?1";
constexpr std::string_view kRequestedSql = "SELECT id, archived_at IS NOT NULL FROM stacks WHERE id = ?1";

// Both statements passed here must select the id first and the archived flag second. A missing row
// gives an empty optional rather than an error.
Result<std::optional<StackState>> stack_row(Connection& conn, std::string_view sql, std::string_view key) {
  return absent_if_no_row(query_row(conn, sql, {key}, [](const Row& r) -> SqlResult<StackState> {
    StackState st;
    QUILLORY_TRY_ASSIGN(st.id, r.text(0));
    QUILLORY_TRY_ASSIGN(st.archived, r.boolean(1));
    return st;
  }));
}

}  // namespace

Result<FileImportState> import_match_file_chunks(Connection& conn, std::string_view key,
                                                 const std::optional<std::string>& stack_id) {
  FileImportState state;
  QUILLORY_TRY_ASSIGN(const DetectionSettings settings, detection_settings_load(conn));
  state.detection = DetectionOptions{.long_threshold = kImportLongThreshold, .switches = settings.enabled};
  // Matching results refer to these rows by their index in the vector, and the later comparison
  // goes element by element, so the order has to be the same on every read.
  QUILLORY_TRY_ASSIGN(
      state.stored,
      core_result(query_rows(
          conn,
          "SELECT c.id, c.chunk_hash, c.ordinal, c.note_id, c.detached_at IS NOT NULL, n.deleted_at IS NOT NULL, "
          "EXISTS(SELECT 1 FROM vault_entries v WHERE v.note_id = c.note_id), "
          "(SELECT b.body_hash FROM bodies b WHERE b.note_id = c.note_id) "
          "FROM import_chunks c JOIN notes n ON n.id = c.note_id WHERE c.path = ?1 AND " QUILLORY_NOTE_SHOWN("n")
          " ORDER BY c.ordinal, c.id",
          {key}, [](const Row& r) -> SqlResult<StoredChunk> {
            StoredChunk s;
            QUILLORY_TRY_ASSIGN(s.id, r.i64(0));
            QUILLORY_TRY_ASSIGN(s.chunk_hash, r.text(1));
            QUILLORY_TRY_ASSIGN(s.ordinal, r.count_u32(2));
            QUILLORY_TRY_ASSIGN(s.note_id, r.text(3));
            QUILLORY_TRY_ASSIGN(s.detached, r.boolean(4));
            QUILLORY_TRY_ASSIGN(s.deleted, r.boolean(5));
            QUILLORY_TRY_ASSIGN(s.sealed, r.boolean(6));
            QUILLORY_TRY_ASSIGN(s.body_hash, r.opt_text(7));
            return s;
          })));
  QUILLORY_TRY_ASSIGN(state.remembered, stack_row(conn, kRememberedSql, key));
  // An empty `requested` means either that no stack was named or that the named one is missing;
  // import_check_stack_choice tells them apart by the plan's stack_id.
  if (stack_id) {
    QUILLORY_TRY_ASSIGN(state.requested, stack_row(conn, kRequestedSql, *stack_id));
  }
  return state;
}

Result<bool> import_file_state_holds(Connection& conn, std::string_view key,
                                     const std::optional<std::string>& stack_id, const FileImportState& seen) {
  if (seen.remembered || !seen.stored.empty()) {
    QUILLORY_TRY_ASSIGN(const FileImportState now, import_match_file_chunks(conn, key, stack_id));
    // Detection options are not compared, so a changed setting alone does not force a new
    // matching. The archived flags are.
    return now.stored == seen.stored && now.remembered == seen.remembered && now.requested == seen.requested;
  }
  QUILLORY_TRY_ASSIGN(const auto remembered, stack_row(conn, kRememberedSql, key));
  if (remembered) return false;
  std::optional<StackState> requested;
  if (stack_id) {
    QUILLORY_TRY_ASSIGN(requested, stack_row(conn, kRequestedSql, *stack_id));
  }
  return requested == seen.requested;
}

Result<std::optional<std::string>> import_stack_archived_at(Connection& conn, std::string_view stack_id) {
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, "SELECT archived_at FROM stacks WHERE id = ?1",
                                                           {stack_id}, [](const Row& r) { return r.opt_text(0); })));
  // The outer optional is the row, the inner one the nullable column.
  return row ? std::move(*row) : std::nullopt;
}

// The state must have been loaded with this file's stack_id. With A remembered, a plan naming B,
// or only a new stack, fails and reports A.
Status import_check_stack_choice(const PlannedFile& file, const FileImportState& state) {
  if (!state.remembered) {
    if (!file.stack_id) {
      if (!file.new_stack) return fail(CoreError::invalid_input(file.path + " has to name one stack"));
      if (text_trim_white_space(file.new_stack->name).empty()) {
        return fail(CoreError::invalid_input(file.path + " names a new stack with no name"));
      }
      return {};
    }
  } else if (!file.stack_id || *file.stack_id != state.remembered->id) {
    return fail(CoreError::imported_into_another_stack(state.remembered->id));
  }
  // From here stack_id is set, so a new stack beside it would make two targets.
  if (file.new_stack) return fail(CoreError::invalid_input(file.path + " has to name one stack"));
  if (!state.requested) return fail(CoreError::not_found());
  return {};
}

}  // namespace quillory
