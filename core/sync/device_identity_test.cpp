// This PC's sync identity against a migrated store: the machine tag catching
// a copied store (and what a new device id resets), and the device name.
#include "core/sync/device_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

class DeviceIdentityTest : public SyncStateTest {
 protected:
  // The identity operations hold the store exclusively, as start-up does.
  Store& owned() { return const_cast<Store&>(store()); }
  std::string text(const std::string& sql, std::initializer_list<SqlValue> params = {}) {
    auto v = value(sql, params);
    // A null or numeric value becomes this marker, so a comparison fails with a readable message
    // instead of dereferencing nothing.
    return v.as_text() ? *v.as_text() : std::string("(not text)");
  }
  std::string setting(const std::string& key) { return text("SELECT json FROM settings WHERE key = ?1", {key}); }
};

TEST_F(DeviceIdentityTest, TheFirstTagIsRecordedAndTheSameTagKeepsTheId) {
  const std::string id = store().device_id();
  // With no tag stored there is nothing to differ from, so the answer is false and the id stays.
  auto first = sync_machine_tag_check(owned(), "tag-a");
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_FALSE(*first);
  EXPECT_EQ(setting("machine_tag"), "\"tag-a\"");
  auto again = sync_machine_tag_check(owned(), "tag-a");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(store().device_id(), id);
}

TEST_F(DeviceIdentityTest, AnotherOrDamagedTagTakesANewIdAndResetsTheOwnPositions) {
  // In turn: a valid tag of another machine, JSON that is not a string, and text that is not JSON.
  // All three must count as a copied store.
  for (const std::string stored : {"\"tag-b\"", "12", "not json"}) {
    SCOPED_TRACE(stored);
    // Read anew in each round, because the round before has replaced the id.
    const std::string old_id = store().device_id();
    // Written by SQL directly, since the check itself would store only a well-formed JSON string.
    exec("INSERT OR REPLACE INTO settings (key, json) VALUES ('machine_tag', ?1)", {stored});
    exec("DELETE FROM sync_stack");
    exec("DELETE FROM sync_note");
    exec("DELETE FROM change_log");
    exec("DELETE FROM notes");
    stack("kept", "drive");
    stack("caught", "drive");
    // Every position starts away from its reset value in 'kept', so the checks below cannot pass
    // by accident. The two rows also differ in `recover`: one has none, the other is already
    // catching up.
    exec("INSERT OR REPLACE INTO sync_stack (stack_id, provider, head_seq, head_etag, cursors, own_etags, own_hashes, "
         "recover) VALUES ('kept', 'drive', 7, 'e', '{\"x\":1}', '[\"a\"]', '[\"h\"]', NULL), "
         "('caught', 'drive', 3, 'f', '{}', '[]', '[]', 'catch_up')");
    note_in("pending", "kept");
    note_in("pushed", "kept");
    // Both notes begin with the same stamp under the old id, so any difference afterwards comes
    // from the renewal.
    const std::string stamp = "{\"hlc\":\"t\",\"device\":\"" + old_id + "\"}";
    exec("UPDATE notes SET body_stamp = ?1", {stamp});
    // Both notes have a change row under the old id. The rows differ in `fields`, 1 for 'pending'
    // and 2 for 'pushed', and only the first note's stamp is expected to move.
    exec("INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) VALUES "
         "('pending', 'kept', 'upsert', 1, 't', ?1), ('pushed', 'kept', 'upsert', 2, 't', ?1)",
         {old_id});
    // Gives the note a file reference to lose; without it the null check below would prove
    // nothing.
    sync_note("kept", "pending", SqlValue(std::string("ref")));

    auto copied = sync_machine_tag_check(owned(), "tag-a");
    ASSERT_TRUE(copied) << copied.error().display();
    EXPECT_TRUE(*copied);
    const std::string fresh = store().device_id();
    EXPECT_NE(fresh, old_id);
    EXPECT_EQ(setting("device_id"), "\"" + fresh + "\"");
    EXPECT_EQ(setting("machine_tag"), "\"tag-a\"");
    EXPECT_EQ(count("SELECT count(*) FROM sync_stack WHERE head_seq = 0 AND head_etag IS NULL AND cursors = '{}' "
                    "AND own_etags = '[]' AND own_hashes = '[]'"),
              2);
    // An empty `recover` becomes "rejoin", while a recovery already under way keeps its own value.
    EXPECT_EQ(text("SELECT recover FROM sync_stack WHERE stack_id = 'kept'"), "rejoin");
    EXPECT_EQ(text("SELECT recover FROM sync_stack WHERE stack_id = 'caught'"), "catch_up");
    EXPECT_TRUE(file_ref("kept", "pending").is_null());
    // Only the body change still waiting to be pushed moves to the new id.
    EXPECT_EQ(text("SELECT json_extract(body_stamp, '$.device') FROM notes WHERE id = 'pending'"), fresh);
    EXPECT_EQ(text("SELECT json_extract(body_stamp, '$.device') FROM notes WHERE id = 'pushed'"), old_id);
    // The next round creates both stacks again under the same ids, so they have to go.
    exec("DELETE FROM stacks WHERE id IN ('kept', 'caught')");
  }
}

// A tag that is not UTF-8 cannot be stored as a JSON string: it is refused
// like a tag of the wrong length, not thrown out of the check.
TEST_F(DeviceIdentityTest, TagsOutsideTheirLengthOrNotTextAreRefusedUnwritten) {
  // Empty, one byte over the limit of 256, bytes that never occur in UTF-8, and a two-byte
  // character cut after its first byte.
  for (const std::string tag : {std::string(), std::string(257, 'x'), std::string("\xff\xfe"), std::string("ab\xc3")}) {
    auto r = sync_machine_tag_check(owned(), tag);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
  }
  // Shows that the refusal comes before any write. The 256-byte tag that follows is the longest
  // one accepted.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'machine_tag'"), 0);
  EXPECT_TRUE(sync_machine_tag_check(owned(), std::string(256, 'x')));
}

TEST_F(DeviceIdentityTest, TakingANewIdReplacesTheStoredAndTheInMemoryId) {
  const std::string old_id = store().device_id();
  auto fresh = sync_take_new_device_id(owned());
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, old_id);
  // The stored setting and the in-memory id are changed in separate steps, so each is compared
  // with the answer.
  EXPECT_EQ(store().device_id(), *fresh);
  EXPECT_EQ(setting("device_id"), "\"" + *fresh + "\"");
}

TEST_F(DeviceIdentityTest, DeviceNamesAreTrimmedAndCheckedBothWays) {
  auto none = store_device_name(store());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // Trimming comes before the control character check, so the newline at the end is removed and
  // not refused.
  auto written = sync_device_name_write(store(), "  Desk PC \n");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "Desk PC");
  EXPECT_EQ(*store_device_name(store()), std::optional<std::string>("Desk PC"));
  auto refused = sync_device_name_write(store(), "   ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ErrorCode::invalid_input);
  // Puts a zero-width space inside the name behind the writer's back. Reading must apply the rule
  // again and answer none.
  exec("UPDATE settings SET json = '\"a\u200bb\"' WHERE key = 'device_name'");
  EXPECT_EQ(*store_device_name(store()), std::nullopt);
}

}  // namespace
}  // namespace quillory::testing
