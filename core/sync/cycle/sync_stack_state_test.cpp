/*
 * Saves states through the store and reads them back, or plants rows with raw SQL and checks what
 * the lenient read makes of them. The planted rows go around sync_stack_save because it cannot
 * produce such damage. All cases use the one stack kStackA, so a test that plants several rows
 * clears the table before each.
 */
#include "core/sync/cycle/sync_stack_state.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

using notes_test::kStackA;

inline constexpr const char* kPeer = "01HZZZZZZZZZZZZZZZZZZZZPE1";

class SyncStackStateTest : public notes_test::NotesTest {
 protected:
  // A failed read is recorded as a test failure here and then looks like a missing row, so callers
  // need no error check of their own.
  std::optional<SyncStackState> read() {
    auto r = store_read_sync_stack_state(store(), kStackA);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::nullopt;
  }
};

TEST_F(SyncStackStateTest, SavedStateReadsBackWhole) {
  EXPECT_EQ(read(), std::nullopt);
  SyncStackState s;
  s.provider = StackSync::onedrive;
  s.remote_folder = std::string("stacks/") + kStackA;
  s.head_seq = 41;
  s.head_etag = "e41";
  s.cursors[kPeer].read = 7;
  s.cursors[kPeer].retry = {"01HZZZZZZZZZZZZZZZZZZZZN01"};
  // The odd 123 milliseconds show that the stamp's text form keeps fractions of a second.
  s.last_pull_at = Timestamp{std::chrono::milliseconds{1'767'225'600'123}};
  s.own_etags = {"a", "b"};
  s.own_hashes = {"h1", "h2"};
  // The first round inserts the row and the next two replace it, so both ways of saving are
  // covered.
  for (auto mode : {RecoveryMode::none, RecoveryMode::catch_up, RecoveryMode::rejoin}) {
    s.recover = mode;
    ASSERT_TRUE(sync_stack_save(store(), kStackA, s));
    auto back = read();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->provider, s.provider);
    EXPECT_EQ(back->remote_folder, s.remote_folder);
    EXPECT_EQ(back->head_seq, s.head_seq);
    EXPECT_EQ(back->head_etag, s.head_etag);
    EXPECT_EQ(back->cursors, s.cursors);
    EXPECT_EQ(back->last_pull_at, s.last_pull_at);
    EXPECT_EQ(back->own_etags, s.own_etags);
    EXPECT_EQ(back->own_hashes, s.own_hashes);
    EXPECT_EQ(back->recover, s.recover);
  }
}

TEST_F(SyncStackStateTest, HugeSeqIsStoredClamped) {
  SyncStackState s;
  // 2^64-1 goes in and 2^63-1 comes back.
  s.head_seq = std::numeric_limits<std::uint64_t>::max();
  ASSERT_TRUE(sync_stack_save(store(), kStackA, s));
  EXPECT_EQ(read()->head_seq, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

TEST_F(SyncStackStateTest, DamagedColumnsReadLeniently) {
  // The provider is valid because the read fails without it. The own_hashes value is a proper JSON
  // array, but its element is a number, so the list is still refused.
  exec("INSERT INTO sync_stack (stack_id, provider, remote_folder, head_seq, cursors, last_pull_at, own_etags, "
       "recover, own_hashes) VALUES (?1, 'drive', NULL, -3, 'nope', 'yesterday', '{\"a\":1}', 'later', '[1]')",
       {kStackA});
  auto s = read();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->head_seq, 0u);
  EXPECT_TRUE(s->cursors.empty());
  EXPECT_EQ(s->last_pull_at, std::nullopt);
  EXPECT_TRUE(s->own_etags.empty());
  EXPECT_TRUE(s->own_hashes.empty());
  EXPECT_EQ(s->recover, RecoveryMode::rejoin);
}

// A recover value that is no text asks for no recovery, and a folder the row
// lost is not written back as an empty text.
TEST_F(SyncStackStateTest, DamagedRecoverAndFolderValues) {
  struct Case {
    // Pasted into the INSERT as an expression, because a bound text could not stand for NULL, a
    // blob or a cast.
    const char* recover;  // SQL
    RecoveryMode mode;
  };
  const Case cases[] = {
      {"NULL", RecoveryMode::none},          {"x''", RecoveryMode::none},
      {"x'63617463685f7570'", RecoveryMode::none},  // "catch_up" as a blob
      {"'catch_up'", RecoveryMode::catch_up}, {"'rejoin'", RecoveryMode::rejoin},
      {"'later'", RecoveryMode::rejoin},     {"CAST(x'ff' AS TEXT)", RecoveryMode::rejoin},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM sync_stack");
    exec(std::string("INSERT INTO sync_stack (stack_id, provider, remote_folder, recover) VALUES (?1, 'drive', NULL, ") +
             c.recover + ")",
         {kStackA});
    auto s = read();
    ASSERT_TRUE(s) << c.recover;
    EXPECT_EQ(s->recover, c.mode) << c.recover;
    EXPECT_EQ(s->remote_folder, std::nullopt) << c.recover;
    ASSERT_TRUE(sync_stack_save(store(), kStackA, *s));
    // Asks the column itself, since read() would also give nullopt for some values that are not
    // NULL.
    EXPECT_TRUE(scalar("SELECT remote_folder FROM sync_stack WHERE stack_id = ?1", {kStackA}).is_null()) << c.recover;
  }
  // A blob, then a text whose single byte is not valid UTF-8; both count as no folder.
  for (const char* folder : {"x'737461636b73'", "CAST(x'ff' AS TEXT)"}) {
    exec("DELETE FROM sync_stack");
    exec(std::string("INSERT INTO sync_stack (stack_id, provider, remote_folder) VALUES (?1, 'drive', ") + folder + ")",
         {kStackA});
    EXPECT_EQ(read()->remote_folder, std::nullopt) << folder;
  }
}

}  // namespace
}  // namespace quillory
