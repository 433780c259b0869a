// Test support for the writes of pulled note versions: the notes store's
// fixture with a second stack, versions of another PC built field by field,
// and the row facts a caller would hand in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/notes/notes_test_fixture.h"
#include "core/sync/cycle/apply_context.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/note_file.h"

namespace quillory::sync_write_test {

using notes_test::kStackA;
using notes_test::kStackB;

inline constexpr const char* kOther = "01HZZZZZZZZZZZZZZZZZZZZ0TH";
inline constexpr const char* kNoteId = "01HZZZZZZZZZZZZZZZZZZZNEW1";

// 2026-01-01 plus `seconds`.
inline Timestamp at(int seconds) {
  return Timestamp{std::chrono::milliseconds{1'767'225'600'000LL + seconds * 1000LL}};
}
inline Stamp other_stamp(int seconds) { return Stamp{at(seconds), kOther}; }

// A version of the other PC without any stamp: an html body in stack A.
inline NoteFile bare_version(const std::string& id = kNoteId, const std::string& html = "<p>hello</p>") {
  NoteFile v;
  v.id = id;
  v.author = kOther;
  v.body.value = SyncBody{html};
  v.stack.value = kStackA;
  return v;
}

class SyncWriteTest : public notes_test::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    add_stack(kStackB, "drive");
  }

  SyncApplyContext context() const { return {device(), store().data_dir()}; }

  template <class F>
  auto in_write(F&& body) {
    return store_write(store(), std::forward<F>(body));
  }

  // The row facts of a note made by the notes store, as far as the writes use them.
  static LocalNoteRow row_of(const Note& n, std::vector<std::string> tag_names = {}) {
    LocalNoteRow row;
    row.stack_id = n.stack_id;
    row.tag_names = std::move(tag_names);
    if (n.body) row.html = n.body->html;
    row.kind = n.kind;
    row.kind_source = n.kind_source;
    return row;
  }

  std::vector<std::string> tag_names_of(const std::string& note_id) {
    std::vector<std::string> names;
    auto r = store_read(store(), [&](Connection& c) {
      return core_result(query_rows(c,
                                    "SELECT t.name FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
                                    "WHERE nt.note_id = ?1 ORDER BY t.name",
                                    {note_id}, rows::text0));
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : names;
  }
};

}  // namespace quillory::sync_write_test
