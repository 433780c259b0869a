#include "core/claude/prompts/claude_prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/claude/tools/claude_test_fixture.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

using claude_test::ClaudeTest;

class ClaudePrompts : public ClaudeTest {
 protected:
  Note prompt(const std::string& html, const std::string& created) {
    NewNote n;
    n.html = html;
    n.kind = Kind::prompt;
    n.created_at = *time_stamp_from_text(created);
    return create(n);
  }
  std::vector<std::string> names() {
    auto r = claude_prompts_list(store());
    EXPECT_TRUE(r) << r.error().display();
    std::vector<std::string> out;
    if (r) {
      for (const auto& p : *r) out.push_back(p.name);
    }
    return out;
  }
};

TEST(ClaudePromptPieces, Handles) {
  const struct {
    std::string title, handle;
  } cases[] = {
      {"Weekly Review: notes & plans!", "weekly-review-notes-plans"},
      {"  --Résumé 2024--  ", "r-sum-2024"},
      {"\u2603\u2603", "prompt"},
      {"", "prompt"},
      {std::string(70, 'A'), std::string(64, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(claude_prompt_handle(c.title), c.handle) << c.title;
}

TEST(ClaudePromptPieces, PlaceholdersAndFilling) {
  EXPECT_EQ(claude_prompt_arguments("{{a}} {{ \tb\t }} {{a}} {{c d}} {{}} {{" + std::string(65, 'x') + "}} {{e-f_1}}"),
            (std::vector<std::string>{"a", "b", "e-f_1"}));
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "{{n" + std::to_string(i) + "}}";
  const auto sixteen = claude_prompt_arguments(seventeen);
  ASSERT_EQ(sixteen.size(), 16u);

  ClaudePrompt p{"p", "t", "Home", sixteen, seventeen, false};
  auto filled = claude_prompt_fill(p, {{"n0", "zero"}, {"n16", "never"}, {"n1", ""}});
  EXPECT_TRUE(filled.text.starts_with("zero{{n1}}{{n2}}"));
  EXPECT_TRUE(filled.text.ends_with("{{n16}}"));

  ClaudePrompt braces{"p", "t", "Home", {"name"}, "{{{name}} {{ name }}{", false};
  EXPECT_EQ(claude_prompt_fill(braces, {{"name", "X"}}).text, "{X X{");

  ClaudePrompt exact{"p", "t", "Home", {"a"}, std::string(59990, 'x') + "{{a}}", false};
  auto fits = claude_prompt_fill(exact, {{"a", "0123456789"}});
  EXPECT_EQ(text_scalar_count(fits.text), 60000u);
  EXPECT_FALSE(fits.cut);
  auto over = claude_prompt_fill(exact, {{"a", "0123456789!"}});
  EXPECT_EQ(text_scalar_count(over.text), 60000u);
  EXPECT_TRUE(over.cut);
}

TEST_F(ClaudePrompts, OnlyVisibleUnarchivedPromptNotesUnderUniqueHandles) {
  prompt("<p>Daily plan for {{day}}</p>", "2026-01-01T00:00:00.000Z");
  prompt("<p>DAILY PLAN, for {{ day }}!</p>", "2026-01-02T00:00:00.000Z");
  prompt("<p>\u2603</p>", "2026-01-03T00:00:00.000Z");
  prompt("<p>\u2604</p>", "2026-01-04T00:00:00.000Z");
  archive(prompt("<p>Archived prompt</p>", "2026-01-05T00:00:00.000Z"));
  trash(prompt("<p>Trashed prompt</p>", "2026-01-06T00:00:00.000Z"));
  sealed(prompt("<p>Sealed prompt</p>", "2026-01-07T00:00:00.000Z"));
  note("<p>Not a prompt</p>");
  EXPECT_EQ(names(), (std::vector<std::string>{"daily-plan-for-day", "daily-plan-for-day-2", "prompt", "prompt-2"}));

  auto got = claude_prompt_get(store(), "daily-plan-for-day-2", {{"day", "Monday"}});
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got->text, "DAILY PLAN, for Monday!");
  EXPECT_EQ(got->title, "DAILY PLAN, for {{ day }}!");
  for (const auto& missing : {"archived-prompt", "trashed-prompt", "sealed-prompt", "DAILY-PLAN-FOR-DAY"}) {
    auto refused = claude_prompt_get(store(), missing, {});
    ASSERT_FALSE(refused) << missing;
    EXPECT_EQ(refused.error().code_text(), "claude_no_prompt");
    EXPECT_EQ(refused.error().user_message(), "Claude can't find a prompt with that name.");
  }
}

TEST_F(ClaudePrompts, LongTextsAreCutAndStaleTextsMadeAgain) {
  const Note exact = prompt("<p>" + std::string(60000, 'e') + "</p>", "2026-01-01T00:00:00.000Z");
  const Note longer = prompt("<p>" + std::string(60001, 'l') + "</p>", "2026-01-02T00:00:00.000Z");
  make_stale(longer);
  auto loaded = claude_prompts_load(store());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_FALSE((*loaded)[0].cut);
  EXPECT_EQ((*loaded)[0].text.size(), 60000u);
  EXPECT_TRUE((*loaded)[1].cut);
  EXPECT_EQ((*loaded)[1].text.size(), 60000u);
  EXPECT_EQ((*loaded)[1].title, std::string(120, 'l') + "\u2026");
}

}  // namespace
}  // namespace quillory
