/*
 * Checks the removed-notes listing against a Trash larger than the cap and a small Archive: order,
 * cut-off and the total, which must ignore the limit.
 */
#include "core/notes/removed_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/stream/stream_test_fixture.h"

namespace quillory::stream_test {
namespace {

class RemovedNotesTest : public StreamTest {
 protected:
  std::vector<std::string> ids_of(const std::vector<Note>& notes) {
    std::vector<std::string> out;
    for (const auto& n : notes) out.push_back(n.id);
    return out;
  }
};

TEST_F(RemovedNotesTest, RemovedListIsCappedNewestFirstWithFullCount) {
  // Makes 205 notes, T000 to T204. The integer division i / 2 gives neighbours one stamp: 202 and
  // 203 both get .101, while 204 gets .102 alone.
  exec("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 204) "
       "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at, deleted_at) "
       "SELECT printf('T%03d', i), ?1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
       "'2026-01-01T00:00:00.000Z', printf('2026-02-01T00:00:00.%03dZ', i / 2) FROM k",
       {kStackA});
  put_note("A1", {.archived_at = "2026-03-01T00:00:00.000Z"});
  put_note("A2", {.archived_at = "2026-03-02T00:00:00.000Z"});
  // Both archived and trashed: it brings the Trash to 206 and must stay out of the Archive,
  // although its archive stamp is the newest.
  put_note("AT", {.archived_at = "2026-03-03T00:00:00.000Z", .deleted_at = "2026-01-01T00:00:00.000Z"});

  auto trashed = notes_removed_accessor(store(), true, 500);
  ASSERT_TRUE(trashed) << trashed.error().display();
  EXPECT_EQ(trashed->total, 206u);
  ASSERT_EQ(trashed->notes.size(), 200u);
  // T204 alone holds the newest stamp; T203 and T202 share one, the higher id first.
  EXPECT_EQ(trashed->notes[0].id, "T204");
  EXPECT_EQ(trashed->notes[1].id, "T203");
  EXPECT_EQ(trashed->notes[2].id, "T202");

  // With a limit of 1 only the newer A2 is loaded, yet the total still says 2.
  auto archived = notes_removed_accessor(store(), false, 1);
  ASSERT_TRUE(archived) << archived.error().display();
  EXPECT_EQ(archived->total, 2u);
  EXPECT_EQ(ids_of(archived->notes), std::vector<std::string>{"A2"});
}

}  // namespace
}  // namespace quillory::stream_test
