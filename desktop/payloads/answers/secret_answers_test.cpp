// Answers carrying text that may come from the Vault: the same JSON form as
// any answer, and nothing of the text left behind in the caller's buffers.
#include "desktop/payloads/answers/secret_answers.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "core/json/json_writer.h"

namespace quillory {
namespace {

// Every byte that is escaped, a few that are not, and non-ASCII text.
const std::string kAwkward = std::string("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC end") + std::string(1, '\0');

TEST(SecretAnswers, PopOpenedHasTheAnswerForm) {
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

TEST(SecretAnswers, RevealAnswersABareStringAndZeroesThePlainText) {
  std::string plain = kAwkward + std::string(200, 'k');  // on the heap, not in the string object
  const char* buffer = plain.data();
  const std::size_t capacity = plain.capacity();

  const SecretText answer = vault_reveal_answer(std::move(plain));

  EXPECT_EQ(answer.view(), json_quote(kAwkward + std::string(200, 'k')));
  EXPECT_TRUE(plain.empty());  // NOLINT(bugprone-use-after-move): the function wipes it in place
  ASSERT_EQ(plain.data(), buffer);
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
}

}  // namespace
}  // namespace quillory
