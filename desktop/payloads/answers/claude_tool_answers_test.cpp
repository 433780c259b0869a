/*
 * Checks the exact text of the tool answers: records are filled in by position, converted to a
 * generic value and written with json_write_value. The records hold their fields in another order
 * than the expected keys, so the texts also show the sorting by key.
 */
#include "desktop/payloads/answers/claude_tool_answers.h"

#include <gtest/gtest.h>

#include "core/json/json_writer.h"

namespace quillory {
namespace {

// Counts milliseconds from the Unix epoch: 0 is 1970-01-01T00:00:00.000Z and 1000 is one second
// later.
Timestamp at_ms(std::int64_t ms) { return Timestamp{std::chrono::milliseconds{ms}}; }

TEST(ClaudeToolAnswers, KeysInByteOrderAndNothingNull) {
  EXPECT_EQ(json_write_value(claude_stack_list_to_json({{}, 3})), R"({"hidden":3,"stacks":[]})");
  EXPECT_EQ(json_write_value(claude_stack_list_to_json({{{"Inbox", 2}}, 0})),
            R"({"hidden":0,"stacks":[{"name":"Inbox","notes":2}]})");
  EXPECT_EQ(json_write_value(claude_search_answer_to_json({{}, 4, {"wor"}})),
            R"({"hits":[],"preparing":4,"unknownTags":["wor"]})");
  // The creation time comes first in the record, 0 against 1000 for the change, so swapped times
  // would show in the text. The empty tags must come out as [].
  ClaudeSearchHit hit{"01N", "Inbox", Kind::todo, "first", "…ex…", {}, at_ms(0), at_ms(1000), true};
  EXPECT_EQ(json_write_value(claude_search_answer_to_json({{hit}, 0, {}})),
            R"({"hits":[{"archived":true,"changedAt":"1970-01-01T00:00:01.000Z","createdAt":"1970-01-01T00:00:00.000Z",)"
            R"("excerpt":"…ex…","firstLine":"first","id":"01N","kind":"todo","stack":"Inbox","tags":[]}],)"
            R"("preparing":0,"unknownTags":[]})");
  // One answer carries a note that was found next to an id that was not.
  ClaudeNote note{"01N", "S", Kind::note, {"a"}, at_ms(0), at_ms(0), false, true, "t", true};
  EXPECT_EQ(json_write_value(claude_notes_answer_to_json({{note}, {"X"}})),
            R"({"missing":["X"],"notes":[{"archived":false,"changedAt":"1970-01-01T00:00:00.000Z",)"
            R"("createdAt":"1970-01-01T00:00:00.000Z","cut":true,"fromClaude":true,"id":"01N","kind":"note",)"
            R"("stack":"S","tags":["a"],"text":"t"}]})");
  // The fifth value, false, has no key in the answer.
  EXPECT_EQ(json_write_value(claude_popped_note_to_json({"01N", "S", Kind::link, {}, false})),
            R"({"id":"01N","kind":"link","stack":"S","tags":[]})");
  // The prompt's "text" and its last flag are likewise left out of the list, which gives only
  // arguments, name, stack and title.
  ClaudePrompt prompt{"p", "T", "S", {"who"}, "text", false};
  EXPECT_EQ(json_write_value(claude_prompt_list_to_json(std::span(&prompt, 1))),
            R"({"prompts":[{"arguments":["who"],"name":"p","stack":"S","title":"T"}]})");
  EXPECT_EQ(json_write_value(claude_prompt_text_to_json({"p", "T", "x", true})),
            R"({"cut":true,"name":"p","text":"x","title":"T"})");
}

}  // namespace
}  // namespace quillory
