// Reads of one stack's sync choice and order stamp, against a real database.
#include <gtest/gtest.h>

#include <string>

#include "core/store/stacks/stack_reads.h"
#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stacks_test_support.h"

namespace quillory {
namespace {

using StackReadsTest = StoreFixture;

// A well-formed device id, so the good stamp is not turned down for its device.
constexpr const char* kReadingPc = "01HQ3W5X7Y8Z9ABCDEFGHJKMNQ";

TEST_F(StackReadsTest, SyncChoiceOfAStackAndNoneForAnUnknownId) {
  const Stack s = make_stack("S");
  // A failed read answers drive, a value none of the checks below expects, so it cannot pass for
  // "no such stack".
  auto sync_of = [&](const std::string& id) {
    auto r = store_read_stack_sync(store(), id);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::optional<StackSync>(StackSync::drive);
  };
  EXPECT_EQ(sync_of(s.id), StackSync::off);
  exec("UPDATE stacks SET sync = 'onedrive' WHERE id = ?1", {s.id});
  EXPECT_EQ(sync_of(s.id), StackSync::onedrive);
  EXPECT_EQ(sync_of("01HQ3W5X7Y8Z9ABCDEFGHJKMNZ"), std::nullopt);
}

TEST_F(StackReadsTest, OrderStampReadsLenientlyButAMissingStackIsDamage) {
  const Stack s = make_stack("S");
  const Stamp good{time_now_ms(), kReadingPc};
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::optional<Stamp> answer;
  };
  // Each bad text fails for its own reason. The last is a good stamp followed by 300 spaces, so
  // its length is what rules it out.
  const Case cases[] = {
      {"null", std::nullopt, std::nullopt},
      {"a stamp", stamp_to_column_text(good), good},
      {"device not a ulid", stamp_to_column_text(Stamp{good.hlc, "laptop"}), std::nullopt},
      {"not json", "{hlc", std::nullopt},
      {"over 256 bytes", stamp_to_column_text(good) + std::string(300, ' '), std::nullopt},
  };
  for (const auto& c : cases) {
    // The text goes straight into the column, since stack_set_order_stamp takes a Stamp and could
    // not store broken text.
    exec("UPDATE stacks SET order_stamp = ?1 WHERE id = ?2", {c.stored, s.id});
    auto r = store_read_stack_order_stamp(store(), s.id);
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(*r, c.answer) << c.what;
  }
  // The same call with no row behind it must fail, where an unreadable column only gave none.
  auto missing = store_read_stack_order_stamp(store(), "01HQ3W5X7Y8Z9ABCDEFGHJKMNZ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::db);
}

}  // namespace
}  // namespace quillory
