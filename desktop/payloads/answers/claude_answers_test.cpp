// Claude answers: suggestions by kind, an accepted edit, the extension's bare
// string, and the selection answer's keys in byte order.
#include "desktop/payloads/answers/claude_answers.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;

// Both suggestions share a note and a time, so their texts differ only in the id and in what
// follows it by kind. The selection's `at` is 4294967295, the largest unsigned 32-bit value, which
// would come out as -1 if it passed through a signed 32-bit integer.
TEST(ClaudeAnswers, SuggestionsEditsExtensionAndSelection) {
  // Only the id is set, since the expected text embeds json_to_string(edited): the case checks how
  // note and undo are wrapped, not the note's own form.
  Note edited;
  edited.id = "01N";
  // The absent stamp must appear as "stamp":null rather than drop its key, and the member `new_`
  // comes out under the key "new".
  const EditUndo undo{.note_id = "01N", .id = "s1", .html = "<p>x</p>", .stamp = std::nullopt,
                      .old = "a", .new_ = "b", .before = "x", .after = "y"};
  expect_cases({
      {"claude extension opened", json_to_string(ClaudeDesktopResult::opened), R"("opened")"},
      {"claude extension shown", json_to_string(ClaudeDesktopResult::shown), R"("shown")"},
      {"suggestions: tags carry names, an edit old and new",
       json_to_string(std::vector<ClaudeSuggestion>{
           ClaudeSuggestion{"c1", "01N", at("2024-03-01T10:20:30.456Z"), SuggestedTags{{"home", "todo"}}},
           ClaudeSuggestion{"c2", "01N", at("2024-03-01T10:20:30.456Z"), SuggestedEdit{"teh", "the"}}}),
       R"([{"id":"c1","noteId":"01N","createdAt":"2024-03-01T10:20:30.456Z","kind":"tags","names":["home","todo"]},)"
       R"({"id":"c2","noteId":"01N","createdAt":"2024-03-01T10:20:30.456Z","kind":"edit","old":"teh","new":"the"}])"},
      {"accepted edit, undo without stamp", json_to_string(AcceptedEdit{edited, undo}),
       R"({"row":)" + json_to_string(edited) +
           R"(,"undo":{"noteId":"01N","id":"s1","html":"<p>x</p>","stamp":null,"old":"a","new":"b","before":"x","after":"y"}})"},
      {"selection keys in byte order", json_to_string(SelectionAnswer{SelectionFound{4294967295U, "01N", "Work", "hi"}}),
       R"({"at":4294967295,"id":"01N","stack":"Work","text":"hi"})"},
      {"selection refused", json_to_string(SelectionAnswer{SelectionRefused{"Nothing is selected."}}),
       R"({"why":"Nothing is selected."})"},
  });
}

}  // namespace
}  // namespace quillory
