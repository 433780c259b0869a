/*
 * Runs a table of bodies through erase_body and compares each result whole, so the stamp, the
 * value and the other members are checked together.
 */
#include "core/sync/cycle/erase_body.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillory {
namespace {

TEST(EraseBody, ClosesOrEmptiesTheValueKeepsTheStampDropsOtherMembers) {
  const Stamp stamp = stamp_new(Timestamp{std::chrono::milliseconds{1'740'000'000'000}}, "0000000000000000000000000A");
  SealedBody sealed;
  sealed.key_id = "k";
  sealed.nonce.assign(12, 1);
  sealed.ciphertext.assign(16, 2);
  struct Case {
    const char* name;
    SyncBody before;
    SyncBody after;
  };
  const Case cases[] = {
      {"html", std::string("<p>x</p>"), std::monostate{}},
      {"sealed", sealed, BodyWithdrawn{}},
      {"withdrawn", BodyWithdrawn{}, BodyWithdrawn{}},
      {"no value", std::monostate{}, std::monostate{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an extra member, so a skipped clearing fails the comparison even where
    // the value stays as it was.
    Stamped<SyncBody> body{.stamp = stamp, .value = c.before, .other = {{"x", 1}}};
    erase_body(body);
    EXPECT_EQ(body, (Stamped<SyncBody>{.stamp = stamp, .value = c.after, .other = {}}));
  }
}

}  // namespace
}  // namespace quillory
