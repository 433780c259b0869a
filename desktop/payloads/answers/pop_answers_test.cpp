// Pop window and global shortcut answers: the Pop window's text that may come
// from the Vault leaves nothing behind in the caller's buffers.
#include "desktop/payloads/answers/pop_answers.h"

#include <cstddef>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/json/json_writer.h"
#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::expect_cases;

// Every byte that is escaped, a few that are not, and non-ASCII text.
const std::string kAwkward = std::string("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC end") + std::string(1, '\0');

TEST(PopAnswers, PopOpenedHasTheAnswerForm) {
  struct Row {
    const char* name;
    std::optional<std::string> html;
    bool vault;
    std::optional<std::string> stack_id;
  };
  const Row rows[] = {
      {"nothing to show", std::nullopt, false, std::nullopt},
      {"awkward text", kAwkward, true, "01S"},
      {"long body", std::string(5000, 'x') + "\"", false, "01\"S"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    JsonWriter expected;
    expected.begin_object().field("html", row.html).field("vault", row.vault).field("stackId", row.stack_id).end_object();

    PopOpened opened;
    if (row.html) opened.html.emplace(*row.html);
    opened.vault = row.vault;
    opened.stack_id = row.stack_id;
    const SecretText answer = pop_opened_answer(std::move(opened));
    EXPECT_EQ(answer.view(), expected.text());
    EXPECT_FALSE(opened.html.has_value());  // released before the answer was handed over
  }
}

TEST(PopAnswers, HotkeyStatus) {
  expect_cases({
      {"hotkeys without problems", json_to_string(HotkeyStatus{}), R"({"pop":null,"paste":null})"},
      {"hotkey taken", json_to_string(HotkeyStatus{HotkeyProblem{"Ctrl+Shift+P", HotkeyReason::taken}, std::nullopt}),
       R"({"pop":{"chord":"Ctrl+Shift+P","reason":"taken"},"paste":null})"},
  });
}

}  // namespace
}  // namespace quillory
