/*
 * Checks the exact values and rejection texts of the selection, undo and date range readers. The
 * two command arguments go through a whole payload with helpers from args_test_support.h, while
 * DateRange is read straight from a JSON value by the local `read`. Refusals are tables of input
 * and expected message, so a changed word in a message fails a test just as a changed rule does.
 */
#include "desktop/payloads/args/claude_args.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/json/json_read.h"
#include "core/json/json_writer.h"
#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::Rejection;

// Empty texts are accepted for both fields: the reader checks that they are there and are strings,
// not what they hold.
TEST(MarkedSelectionArg, TwoTextsAndNothingElse) {
  EXPECT_EQ(*test::read_accepted(ipc_arg_marked_selection, "claude_selection", "selection",
                                 R"({"noteId":"","html":""})"),
            (MarkedSelection{"", ""}));
  // The literal is split before "b" because b is a hex digit and would otherwise be taken into the
  // \x90 escape.
  EXPECT_EQ(*test::read_accepted(ipc_arg_marked_selection, "claude_selection", "selection",
                                 "[\"n1\",\"<p>a\xef\xb7\x90" "b\xef\xb7\x91</p>\"]"),
            (MarkedSelection{"n1", "<p>a\xef\xb7\x90" "b\xef\xb7\x91</p>"}));
  // Two layers are checked: the outer result holds a value, as reading succeeded, and the optional
  // inside it is empty.
  auto absent = ipc_arg_marked_selection("claude_selection", test::payload_of(R"({"selection":null})"));
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());

  // With {} both fields are missing and the message names noteId, the first in the table. The
  // one-element array fails on its length instead of naming the missing html.
  const Rejection cases[] = {
      {R"({"noteId":"n","html":"h","at":3})", "unknown field `at`, expected `noteId` or `html`"},
      {R"({})", "missing field `noteId`"},
      {R"({"noteId":"n"})", "missing field `html`"},
      {R"({"noteId":1,"html":"h"})", "invalid type: integer `1`, expected a string"},
      {R"(["n"])", "invalid length 1, expected struct MarkedSelection with 2 elements"},
      {"\"n\"", "invalid type: string \"n\", expected struct MarkedSelection"},
  };
  test::expect_rejections(ipc_arg_marked_selection, "claude_selection", "selection", cases);
}

// Every field is filled, and the stamp has a 41 ms part, so a round trip that dropped the
// milliseconds would fail the comparison.
EditUndo sample_undo() {
  return EditUndo{"n1", "sg1", "<p>old</p>",
                  Stamp{std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + 9h + 41ms, "01HZY3K4B8QF0R2V7W9X1Y2Z3A"},
                  "old", "new", "<p>", "</p>"};
}

TEST(EditUndoArg, ReadsBackWhatTheAcceptAnswerWrote) {
  // The second record is the sparse extreme: empty texts and no stamp. Together the two cover both
  // states of the one optional field.
  for (EditUndo undo : {sample_undo(), EditUndo{"n1", "sg1", "", std::nullopt, "", "", "", ""}}) {
    const std::string written = json_to_string(undo);
    SCOPED_TRACE(written);
    EXPECT_EQ(test::read_accepted(ipc_arg_edit_undo, "claude_suggestion_undo", "undo", written), undo);
  }
  // Here the stamp key is left out altogether, which must read the same as a null stamp.
  EXPECT_EQ(test::read_accepted(ipc_arg_edit_undo, "claude_suggestion_undo", "undo",
                                R"({"noteId":"n","id":"i","html":"h","old":"o","new":"w","before":"b","after":"a"})")
                .stamp,
            std::nullopt);
  // In the array form the stamp is the fourth element, and null has to hold its place so that the
  // later texts keep their positions.
  EXPECT_EQ(test::read_accepted(ipc_arg_edit_undo, "claude_suggestion_undo", "undo",
                                R"(["n","i","h",null,"o","w","b","a"])"),
            (EditUndo{"n", "i", "h", std::nullopt, "o", "w", "b", "a"}));
}

TEST(EditUndoArg, Refusals) {
  // The first record lacks both stamp and before, yet the message names before, since stamp may be
  // absent. The second lacks noteId and after, and noteId is named because it comes first. Arrays
  // that are too short and too long have different messages: 7 elements give the expected count, 9
  // do not.
  const Rejection cases[] = {
      {R"({"noteId":"n","id":"i","html":"h","old":"o","new":"w","after":"a"})", "missing field `before`"},
      {R"({"id":"i","html":"h","old":"o","new":"w","before":"b"})", "missing field `noteId`"},
      {R"({"noteId":"n","id":"i","html":"h","old":null,"new":"w","before":"b","after":"a"})",
       "invalid type: null, expected a string"},
      {R"({"noteId":"n","id":"i","html":"h","old":"o","new":"w","before":"b","after":"a","row":{}})",
       "unknown field `row`, expected one of `noteId`, `id`, `html`, `stamp`, `old`, `new`, `before`, `after`"},
      {R"({"noteId":"n","id":"i","html":"h","stamp":"x","old":"o","new":"w","before":"b","after":"a"})",
       "invalid type: string \"x\", expected struct Stamp"},
      {R"(["n","i","h",null,"o","w","b"])", "invalid length 7, expected struct EditUndo with 8 elements"},
      {R"(["n","i","h",null,"o","w","b","a",1])", "invalid length 9, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct EditUndo"},
  };
  test::expect_rejections(ipc_arg_edit_undo, "claude_suggestion_undo", "undo", cases);
}

// The text must be well-formed JSON: a failed expectation does not stop the function, and the
// parsed value is dereferenced on the next line.
JsonResult<DateRange> read(std::string_view text) {
  auto value = json_parse_value(text);
  EXPECT_TRUE(value.has_value());
  return json_from_value<DateRange>(*value);
}

TEST(DateRangeArg, DefaultsAndInstants) {
  EXPECT_EQ(read("{}"), DateRange{});
  EXPECT_EQ(read("[]"), DateRange{});
  // The same instant in two offsets; the fraction is cut, not rounded.
  const auto range = read(R"({"on":"changed","from":"2024-05-01T10:00:00.123999Z","to":"2024-05-01T12:00:00.123+02:00"})");
  ASSERT_TRUE(range);
  // Both bounds come to 10:00:00.123 UTC: 12:00 at +02:00 is 10:00, and .123999 loses its last
  // three digits. Rounding would have given .124.
  const Timestamp instant = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 10h + 123ms;
  EXPECT_EQ(*range, (DateRange{DateField::changed, instant, instant}));
  // Later `from` than `to` is the search's business.
  EXPECT_TRUE(read(R"(["created","2025-01-01T00:00:00Z","2024-01-01T00:00:00Z"])"));
}

TEST(DateRangeArg, Refusals) {
  // A null `on` is refused although a missing one is defaulted. A bound needs a full date-time
  // text, so a bare date and a number of seconds both fail, each with its own message.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"on":"modified"})", "unknown variant `modified`, expected `created` or `changed`"},
      {R"({"on":null})", "invalid type: null, expected string or map"},
      {R"({"from":"2024-05-01"})", "invalid input: not a valid timestamp: 2024-05-01"},
      {R"({"to":1714557600})", "invalid type: integer `1714557600`, expected a string"},
      {R"(["created",null,null,null])", "invalid length 4, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct DateRange"},
  };
  for (const auto& [json, message] : cases) {
    SCOPED_TRACE(json);
    // The inner failure is compared without the "invalid args" prefix, because no command or key
    // is involved here.
    const auto got = read(json);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, message);
  }
}

}  // namespace
}  // namespace quillory
