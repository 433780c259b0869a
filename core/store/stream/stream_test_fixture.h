// Test support for the stream and the note lifecycle: the notes store's
// fixture (a store in a temporary folder with stack A), plus notes written by
// plain SQL so a test can set exactly the columns it is about.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/notes/notes_test_fixture.h"
#include "core/time/time.h"

namespace quillory::stream_test {

using notes_test::kStackA;
using notes_test::kStackB;

// The columns put_note sets; the rest take the schema's defaults.
struct NoteRowSpec {
  std::string created_at = "2026-01-01T00:00:00.000Z";
  std::string kind = "note";
  bool pinned = false;
  double sort = 0;
  std::int64_t manual_rank = 0;
  std::optional<std::string> color = std::nullopt;
  std::optional<std::string> archived_at = std::nullopt;
  std::optional<std::string> deleted_at = std::nullopt;
  std::optional<std::string> touched_at = std::nullopt;  // created_at when absent
};

class StreamTest : public notes_test::NotesTest {
 protected:
  void put_note(const std::string& id, const NoteRowSpec& s = {}, const std::string& stack = kStackA) {
    exec("INSERT INTO notes (id, stack_id, kind, color, pinned, sort, manual_rank, created_at, modified_at, "
         "touched_at, archived_at, deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?10, ?11)",
         {id, stack, s.kind, s.color, s.pinned, s.sort, s.manual_rank, s.created_at,
          s.touched_at.value_or(s.created_at), s.archived_at, s.deleted_at});
  }

  // A body row whose plain text is `plain` (the html does not matter here).
  void put_body(const std::string& note_id, const std::string& plain) {
    exec("INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES (?1, '<p>x</p>', ?2, 'h')",
         {note_id, plain});
  }

  std::string clock() { return text("SELECT hlc FROM sync_clock WHERE id = 1"); }
  std::int64_t change_rows() { return count("SELECT count(*) FROM change_log"); }
};

// Stamp text `offset` away from now.
inline std::string stamp_from_now(std::chrono::milliseconds offset) {
  return time_format_stamp(time_now_ms() + offset);
}

}  // namespace quillory::stream_test
