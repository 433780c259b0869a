/*
 * Pins the JSON text of the records and the limits of the stored payload readers. The written
 * forms are compared as exact strings, so a change in key order or in the stamp's form fails here.
 * The reader cases sit on both sides of the limits.
 */
#include "core/claude/claude_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillory {
namespace {

using namespace std::chrono_literals;

TEST(ClaudeRecords, WrittenForms) {
  const Timestamp may1 = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 10h;
  EXPECT_EQ(json_to_string(EditUndo{"n", "i", "h", std::nullopt, "o", "w", "b", "a"}),
            R"({"noteId":"n","id":"i","html":"h","stamp":null,"old":"o","new":"w","before":"b","after":"a"})");
  EXPECT_EQ(json_to_string(EditUndo{"n", "i", "h", Stamp{may1, "D"}, "o", "w", "b", "a"}),
            R"({"noteId":"n","id":"i","html":"h","stamp":{"hlc":"2024-05-01T10:00:00.000Z","device":"D"},)"
            R"("old":"o","new":"w","before":"b","after":"a"})");
  EXPECT_EQ(json_to_string(EditPayload{"o", "", "", ""}), R"({"old":"o","new":"","before":"","after":""})");
  EXPECT_EQ(json_to_string(TagsPayload{}), R"({"names":[]})");
  EXPECT_EQ(json_to_string(TagsPayload{{"a", "b"}}), R"({"names":["a","b"]})");
  const EditUndo undo{"n", "i", "h", Stamp{may1, "D"}, "o", "w", "b", "a"};
  // Equality compares every field, the stamp included, so a field lost in writing or reading shows
  // up here.
  EXPECT_EQ(json_parse<EditUndo>(json_to_string(undo)).value(), undo);
  // This is a complete undo record plus one extra key, so the extra key is the only reason for the
  // refusal. An edit payload with an extra key is accepted in the next test.
  EXPECT_FALSE(json_parse<EditUndo>(R"({"noteId":"n","id":"i","html":"h","stamp":null,"old":"o","new":"w",)"
                                    R"("before":"b","after":"a","extra":1})"));
}

TEST(ClaudeRecords, StoredPayloadsAreUsedOnlyWithinTheirLimits) {
  // 40 characters but 160 bytes: accepted as context only if the limit counts characters.
  std::string forty_wide;
  for (int i = 0; i < 40; ++i) forty_wide += "\U0001F600";
  // Sits on two limits at once, with eight names and a first name of 64 letters; the refused cases
  // below go one past each, with nine names and with 65 letters.
  const std::string names8 = R"({"names":[")" + std::string(64, 'a') + R"(","b","c","d","e","f","g","h"]})";
  const struct {
    std::string text;
    bool used;
  } edits[] = {
      {R"({"old":"o","new":"","before":"","after":""})", true},
      {R"(["o","n","b","a"])", true},
      {R"({"after":"a","before":"b","new":"n","old":"o","other":[1]})", true},
      {R"({"old":"","new":"n","before":"","after":""})", false},
      {R"({"old":"o","new":"n","before":""})", false},
      {R"({"old":"o","new":null,"before":"","after":""})", false},
      {R"({"old":"o","old":"p","new":"n","before":"","after":""})", false},
      {R"(["o","n","b"])", false},
      {R"({"old":"o","new":"n","before":")" + forty_wide + R"(","after":""})", true},
      {R"({"old":"o","new":"n","before":")" + std::string(41, 'b') + R"(","after":""})", false},
      {R"({"old":")" + std::string(10001, 'o') + R"(","new":"","before":"","after":""})", false},
      {R"({"old":"o","new":")" + std::string(262200, ' ') + R"("})", false},
      {"not json", false},
  };
  // Some cases run to thousands of bytes, so a failure prints just the first 80.
  for (const auto& c : edits) EXPECT_EQ(claude_edit_payload_read(c.text).has_value(), c.used) << c.text.substr(0, 80);

  const struct {
    std::string text;
    bool used;
  } tags[] = {
      {names8, true},
      {R"([["x"]])", true},
      {R"({"names":[]})", false},
      {R"({"names":["a","b","c","d","e","f","g","h","i"]})", false},
      {R"({"names":[" a"]})", false},
      {R"({"names":["a\tb"]})", false},
      {R"({"names":[")" + std::string(65, 'a') + R"("]})", false},
      {R"({"names":"a"})", false},
  };
  for (const auto& c : tags) EXPECT_EQ(claude_tags_payload_read(c.text).has_value(), c.used) << c.text;
  // Over the size limit, a payload counts as missing without being read.
  std::string padded = R"({"names":["a"]})";
  // Trailing spaces are valid after a JSON value, so the size alone decides: 262,145 bytes are
  // refused, and dropping one space below makes the same payload readable.
  padded.resize(262145, ' ');
  EXPECT_FALSE(claude_tags_payload_read(padded));
  padded.resize(262144);
  EXPECT_TRUE(claude_tags_payload_read(padded));
}

}  // namespace
}  // namespace quillory
