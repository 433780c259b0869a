// Event payloads and the error object: payloads built as generic values come
// out with sorted keys, the others in their declared order.
#include "desktop/payloads/answers/event_payloads.h"

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::expect_cases;

// Checks exact texts for both writing routes; the store_replaced case serialises the generic value
// directly, without going through the record's json_write.
TEST(EventPayloads, ExactTextsAndKeyOrders) {
  // The version is the largest 64-bit unsigned value, which a signed 64-bit integer or a double
  // could not hold exactly. The path C:\b must come out with its backslash doubled.
  expect_cases({
      {"error without a path",
       json_to_string(CommandError{"not_found", "Quillory could not find that.", std::nullopt}),
       R"({"code":"not_found","message":"Quillory could not find that.","path":null})"},
      {"error with a path", json_to_string(CommandError{"pre_migration_backup", "m", "C:\\b"}),
       R"({"code":"pre_migration_backup","message":"m","path":"C:\\b"})"},
      {"data changed", json_to_string(DataChangedPayload{Area::appearance, 18446744073709551615ULL}),
       R"({"area":"appearance","version":18446744073709551615})"},
      {"vault locked by the OS lock", json_to_string(VaultLockedPayload{LockReason::os_lock}), R"({"reason":"osLock"})"},
      {"vault locked by a restore", json_write_value(vault_locked_to_json_value({LockReason::store_replaced})),
       R"({"reason":"storeReplaced"})"},
      {"window request", json_to_string(WindowRequest{7}), R"({"id":7})"},
      {"stack menu", json_to_string(StackMenuChoice{"claude-on", "01S"}), R"({"action":"claude-on","stackId":"01S"})"},
      {"editor menu request", json_to_string(EditorMenuRequest{3}), R"({"requestId":3})"},
      {"editor menu choice", json_to_string(EditorMenuChoice{"paste-plain"}), R"({"action":"paste-plain"})"},
  });
}

// Two payloads built one after the other keep their own area and number, 41 for notes and 9 for
// tags, since the builder holds no state between calls.
TEST(EventPayloads, TwoAreasOfOneWriteCarryTheirOwnCounters) {
  const nlohmann::json notes = data_changed_to_json_value({Area::notes, 41});
  const nlohmann::json tags = data_changed_to_json_value({Area::tags, 9});
  EXPECT_EQ(json_write_value(notes), R"({"area":"notes","version":41})");
  EXPECT_EQ(json_write_value(tags), R"({"area":"tags","version":9})");
  // The text 41 would look the same for a signed number, so the stored number kind is checked
  // separately.
  EXPECT_TRUE(notes["version"].is_number_unsigned());
}

}  // namespace
}  // namespace quillory
