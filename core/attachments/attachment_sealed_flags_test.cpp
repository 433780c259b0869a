// The sealed-note flag set on a list of pictures.
#include "core/attachments/attachment_sealed_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attachments/picture_test_fixture.h"

namespace quillory::testing {
namespace {

// Pads on the left with letters, so 519 becomes 61 times "a" followed by "519". The digits start
// after the last letter, which keeps the hashes distinct.
std::string hash_of(int i) {
  std::string h = std::to_string(i);
  return std::string(64 - h.size(), 'a') + h;
}

TEST_F(PictureStoreTest, FlagsEveryListedPictureAcrossStatementSlices) {
  const std::string now = time_format_stamp(time_now_ms());
  std::vector<std::string> listed;
  for (int i = 0; i < 520; ++i) {
    exec("INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, 'image/png', 1, ?2)", {hash_of(i), now});
    // The last row is left off the list to show that the flag does not spread to unlisted
    // pictures.
    if (i != 519) listed.push_back(hash_of(i));
  }
  listed.push_back(std::string(64, 'f'));  // no row: passed over

  // The list holds 519 stored hashes and one unknown, so slices of 250 run as 250, 250 and 20,
  // with the unknown hash in the last.
  auto flagged = store_write(store(), [&](Connection& c) { return attachments_mark_in_sealed_note(c, listed); });
  ASSERT_TRUE(flagged) << flagged.error().display();
  EXPECT_EQ(count("SELECT count(*) FROM attachments WHERE in_sealed_note = 1"), 519);
  EXPECT_EQ(count("SELECT in_sealed_note FROM attachments WHERE hash = ?1", {hash_of(519)}), 0);
}

}  // namespace
}  // namespace quillory::testing
