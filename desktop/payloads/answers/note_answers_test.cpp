// Removed notes and the Trash: exact texts and key orders.
#include "desktop/payloads/answers/note_answers.h"

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::bare_note;
using answer_test::bare_note_text;
using answer_test::expect_cases;

// The short page holds one row but a total of 12, which proves that total is written from its own
// field and not counted from the rows. The row's text comes from the shared bare_note_text().
TEST(NoteAnswers, RemovedPagesAndTrash) {
  expect_cases({
      {"nothing removed", json_to_string(RemovedNotes{}), R"({"rows":[],"total":0})"},
      {"removed page cut short by its limit", json_to_string(RemovedNotes{{bare_note()}, 12}),
       R"({"rows":[)" + bare_note_text() + R"(],"total":12})"},
      {"trash", json_to_string(TrashResult{2, true}), R"({"count":2,"purged":true})"},
  });
}

}  // namespace
}  // namespace quillory
