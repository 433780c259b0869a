#include "core/claude/prepare/claude_text_prepare.h"

#include <gtest/gtest.h>

#include <string>

#include "core/claude/claude_text.h"
#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

class ClaudePrepare : public notes_test::NotesTest {
 protected:
  std::uint32_t batch() {
    auto r = claude_text_prepare_batch(store());
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : 0;
  }
  std::int64_t pending() {
    return count("SELECT count(*) FROM bodies WHERE claude_text IS NULL OR claude_mask IS NOT 7");
  }
};

TEST_F(ClaudePrepare, RepeatedBatchesBringEveryBodyUpToDate) {
  for (int i = 0; i < 450; ++i) create("<p>note " + std::to_string(i) + " password=Hunter2hunter2!</p>");
  const Note secret = create("<p>pin 4421</p>");
  exec("UPDATE notes SET kind = 'secret' WHERE id = ?1", {secret.id});
  exec("UPDATE bodies SET claude_mask = 6, claude_text = 'old'");
  EXPECT_EQ(pending(), 451);
  EXPECT_EQ(batch(), 200u);
  EXPECT_EQ(batch(), 200u);
  EXPECT_EQ(batch(), 51u);
  EXPECT_EQ(batch(), 0u);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM claude_fts WHERE text = 'old'"), 0);
  EXPECT_EQ(text("SELECT claude_text FROM bodies WHERE note_id = ?1", {secret.id}), "••••");
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE claude_text LIKE '%Hunter2%'"), 0);
}

TEST_F(ClaudePrepare, ReadsAboutTwoMebibytesAtATime) {
  const std::string big(300000, 'x');  // html and plain text: about 600,000 bytes a body
  for (int i = 0; i < 5; ++i) create("<p>" + big + std::to_string(i) + "</p>");
  exec("UPDATE bodies SET claude_mask = NULL");
  auto rows = store_read(store(), [](Connection& c) { return claude_text_prepare_pending(c); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 3u);
  EXPECT_EQ(batch(), 3u);
  EXPECT_EQ(batch(), 2u);
  EXPECT_EQ(batch(), 0u);
}

TEST_F(ClaudePrepare, ABodyChangedMeanwhileKeepsItsNewerState) {
  const Note a = create("<p>first</p>");
  const Note b = create("<p>second</p>");
  exec("UPDATE bodies SET claude_mask = NULL");
  auto rows = store_read(store(), [](Connection& c) { return claude_text_prepare_pending(c); });
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  std::vector<ClaudeTextPrepared> prepared;
  for (const auto& r : *rows) prepared.push_back({r, body_claude_text(r.html).text});
  // Meanwhile one body is rewritten (and refreshed by its writer).
  NotePatch patch;
  patch.html = "<p>newer</p>";
  ASSERT_TRUE(note_update_accessor(store(), a.id, patch));
  auto stored = claude_text_store_if_unchanged(store(), prepared);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, 1u);
  EXPECT_EQ(text("SELECT claude_text FROM bodies WHERE note_id = ?1", {a.id}), "newer");
  EXPECT_EQ(text("SELECT claude_text FROM bodies WHERE note_id = ?1", {b.id}), "second");
  // A kind switch meanwhile counts as a change too.
  exec("UPDATE bodies SET claude_mask = NULL WHERE note_id = ?1", {b.id});
  auto again = store_read(store(), [](Connection& c) { return claude_text_prepare_pending(c); });
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  exec("UPDATE notes SET kind = 'todo' WHERE id = ?1", {b.id});
  std::vector<ClaudeTextPrepared> one{{again->front(), "second"}};
  EXPECT_EQ(*claude_text_store_if_unchanged(store(), one), 0u);
}

TEST_F(ClaudePrepare, AnEmptyParagraphGetsAnEmptyReadyText) {
  const Note n = create("<p>x</p>");
  exec("UPDATE bodies SET html = '<p></p>', claude_mask = NULL WHERE note_id = ?1", {n.id});
  EXPECT_EQ(batch(), 1u);
  EXPECT_EQ(text("SELECT claude_text FROM bodies WHERE note_id = ?1", {n.id}), "");
  EXPECT_EQ(count("SELECT claude_mask FROM bodies WHERE note_id = ?1", {n.id}), 7);
}

}  // namespace
}  // namespace quillory
