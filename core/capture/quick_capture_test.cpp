#include "core/capture/quick_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

using notes_test::kStackA;

std::string pieces(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "note " + std::to_string(i) + "\n---\n";
  return s;
}

// A token the secret detector flags in any text.
const std::string kSecretToken = "AKIAIOSFODNN7EXAMPLE wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

TEST(QuickCaptureSplitTest, CountsAndRefusals) {
  EXPECT_EQ(quick_capture_count_notes("one\n\n\ntwo #tag"), 2u);
  EXPECT_EQ(quick_capture_count_notes(pieces(100)), 100u);
  struct Case {
    std::string text;
    ErrorCode code;
    std::string detail;
  } cases[] = {
      {pieces(101), ErrorCode::invalid_input, "quick capture needs 1 to 100 notes"},
      {"\n \n---\n", ErrorCode::invalid_input, "quick capture needs 1 to 100 notes"},
      {"one\n---\ntwo\n---\nkey " + kSecretToken, ErrorCode::invalid_input,
       "use import to choose how possible secrets are stored"},
      {std::string(300'000, '<'), ErrorCode::body_too_large, ""},
  };
  for (const Case& c : cases) {
    auto r = quick_capture_count_notes(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), c.code);
    EXPECT_EQ(r.error().detail(), c.detail);
  }
}

class QuickCaptureCommitTest : public notes_test::NotesTest {
 protected:
  std::vector<std::string> colors_in_order() {
    auto r = store_read(store(), [](Connection& c) {
      return core_result(query_rows(c, "SELECT coalesce(color,'none') FROM notes ORDER BY created_at", {}, rows::text0));
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::vector<std::string>{};
  }
};

TEST_F(QuickCaptureCommitTest, ColoursRunOutOnTheLastAndTimesKeepTheOrder) {
  const std::optional<PaperColor> two[] = {PaperColor::yellow, PaperColor::pink};
  auto made = quick_capture_commit_notes(store(), kStackA, "first #errand\n---\nsecond\n---\nthird", two);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(*made, 3u);
  EXPECT_EQ(colors_in_order(), (std::vector<std::string>{"yellow", "pink", "pink"}));
  EXPECT_EQ(text("SELECT group_concat(b.plain_text, '|') FROM (SELECT b.plain_text FROM notes n JOIN bodies b ON "
                 "b.note_id=n.id ORDER BY n.created_at) b"),
            "first #errand|second|third");
  EXPECT_EQ(count("SELECT count(*) FROM tags WHERE name='errand'"), 1);

  // Pieces of two characters or fewer are dropped, as import drops them.
  auto plain = quick_capture_commit_notes(store(), kStackA, "one\n---\nab\n---\ntwo", {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, 2u);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE color IS NULL"), 2);
}

TEST_F(QuickCaptureCommitTest, ANullColourIsNoColourAndRunsOnAsTheLast) {
  const std::optional<PaperColor> colours[] = {PaperColor::teal, std::nullopt};
  auto made = quick_capture_commit_notes(store(), kStackA, "first\n---\nsecond\n---\nthird", colours);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(colors_in_order(), (std::vector<std::string>{"teal", "none", "none"}));
}

TEST_F(QuickCaptureCommitTest, RefusesWholeCapturesAndWritesNothing) {
  const std::vector<std::optional<PaperColor>> many(101, PaperColor::blue);
  auto colours = quick_capture_commit_notes(store(), kStackA, "one note", many);
  ASSERT_FALSE(colours);
  EXPECT_EQ(colours.error().detail(), "quick capture takes at most 100 colors");
  auto secret = quick_capture_commit_notes(store(), kStackA, "one\n---\ntwo\n---\n" + kSecretToken, {});
  ASSERT_FALSE(secret);
  auto no_stack = quick_capture_commit_notes(store(), "01HZZZZZZZZZZZZZZZZZZZNONE", "one\n---\ntwo", {});
  ASSERT_FALSE(no_stack);
  EXPECT_EQ(no_stack.error().code(), ErrorCode::not_found);
  EXPECT_EQ(rows_everywhere(), 0);
}

}  // namespace
}  // namespace quillory
