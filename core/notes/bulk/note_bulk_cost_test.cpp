// Every bulk action costs the same per note whatever the number of notes:
// the work (statement steps, triggers included) per note over 160 notes stays
// within 1.5 times that over 40.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/notes/bulk/bulk_test_fixture.h"
#include "core/notes/bulk/note_bulk.h"
#include "core/notes/bulk/note_merge.h"
#include "core/store/stream/note_removal.h"
#include "core/store/test_vm_steps.h"

namespace quillory::bulk_test {
namespace {

// The larger run has four times the notes, so work per note that grows in step with the count
// would show a ratio near 4, well past the allowed 1.5. A fixed cost per transaction is spread
// thinner over 160 notes than over 40, so it cannot fail the check by itself.
constexpr int kSmall = 40;
constexpr int kLarge = 160;

class NoteBulkCostTest : public BulkTest {
 protected:
  // Tagged notes with a body each, written straight into their tables in
  // one transaction (the triggers fill the full-text index as usual).
  std::vector<std::string> notes(int count) {
    // Each call takes the next range of numbers: a first call for 40 gives 0 to 39, and a
    // following call for 160 gives 40 to 199.
    const int first = made_;
    made_ += count;
    auto made = store_write(store(), [&](Connection& c) -> Status {
      // The tag row is shared by all calls, hence OR IGNORE. The prefix match also finds notes
      // from earlier calls, so NOT IN keeps their bodies and tag links from being inserted again.
      // The recursion emits its first row before it tests the limit, so count must be at least 1.
      return core_result(c.execute_batch(
          "INSERT OR IGNORE INTO tags (id, name, created_at) VALUES ('01HCOSTTAG0000000000000000', 'plan', "
          "'2026-01-01T00:00:00.000Z');"
          "WITH RECURSIVE k(i) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT i + 1 FROM k WHERE i < " +
          std::to_string(first + count - 1) + ") "
          "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) SELECT printf('01HCOST%019d', i), "
          "'" + std::string(kStackA) + "', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
          "'2026-01-01T00:00:00.000Z' FROM k;"
          "INSERT INTO bodies (note_id, html, plain_text, body_hash) SELECT id, '<p>Note about the plan</p>', "
          "'Note about the plan', 'h' FROM notes WHERE id LIKE '01HCOST%' AND id NOT IN (SELECT note_id FROM bodies);"
          "INSERT INTO note_tags (note_id, tag_id) SELECT id, '01HCOSTTAG0000000000000000' FROM notes "
          "WHERE id LIKE '01HCOST%' AND id NOT IN (SELECT note_id FROM note_tags);"));
    });
    EXPECT_TRUE(made) << made.error().display();
    std::vector<std::string> ids;
    for (int i = first; i < first + count; ++i) {
      std::string digits = std::to_string(i);
      // Must spell the ids as printf does in the SQL, padded with zeros to 19 digits: 42 becomes
      // 17 zeros and then 42.
      ids.push_back("01HCOST" + std::string(19 - digits.size(), '0') + digits);
    }
    return ids;
  }

  using Action = std::function<bool(const Store&, std::span<const std::string>)>;

  // Steps per note of `act` over fresh notes, with `before` run uncounted.
  double steps_per_note(int count, const Action& before, const Action& act) {
    const std::vector<std::string> ids = notes(count);
    // A case without preparation passes nullptr, which makes an empty function; calling it would
    // throw.
    if (before) {
      EXPECT_TRUE(before(store(), ids));
    }
    // Created after the seeding and the preparation so that neither enters the count.
    testing::VmSteps steps(store());
    EXPECT_TRUE(act(store(), ids));
    return static_cast<double>(steps.steps()) / count;
  }

 private:
  // Only ever grows, even when a case deletes its notes, so no id is used twice within a test.
  int made_ = 0;
};

bool bulk(const Store& s, std::span<const std::string> ids, NoteBulkAction action) {
  auto r = store_note_bulk(s, ids, action);
  return r && *r == ids.size();
}
// A partial count is a failure too, since dividing by the full number of notes would then
// understate the work per note.
bool counted(Result<std::uint32_t> r, std::span<const std::string> ids) { return r && *r == ids.size(); }

TEST_F(NoteBulkCostTest, WorkPerNoteDoesNotGrowWithTheCount) {
  add_stack(kStackB, "off");
  // Named, like trash below, because it is both measured itself and run beforehand to prepare the
  // case that reverses it.
  const Action archive = [](const Store& s, auto ids) { return counted(note_archive_accessor(s, ids), ids); };
  const Action trash = [](const Store& s, auto ids) { return counted(note_trash_accessor(s, ids), ids); };
  struct Case {
    const char* name;
    Action before;
    Action act;
  } cases[] = {
      {"pin", nullptr, [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkPin{true}); }},
      {"colour", nullptr, [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkColor{PaperColor::teal}); }},
      {"add tags", nullptr, [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkAddTags{{"road", "Plan"}}); }},
      {"move", nullptr, [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkMove{kStackB}); }},
      {"archive", nullptr, archive},
      {"unarchive", archive, [](const Store& s, auto ids) { return counted(note_unarchive_accessor(s, ids), ids); }},
      {"trash", nullptr, trash},
      {"restore", trash, [](const Store& s, auto ids) { return counted(note_restore_accessor(s, ids), ids); }},
      {"delete for good", nullptr, [](const Store& s, auto ids) { return counted(note_purge_accessor(s, ids), ids); }},
      {"merge", nullptr, [](const Store& s, auto ids) { return store_note_merge(s, ids).has_value(); }},
  };
  for (const Case& c : cases) {
    const double small = steps_per_note(kSmall, c.before, c.act);
    const double large = steps_per_note(kLarge, c.before, c.act);
    EXPECT_LE(large, 1.5 * small) << c.name << ": " << small << " steps per note over " << kSmall << ", " << large
                                  << " over " << kLarge;
  }
}

}  // namespace
}  // namespace quillory::bulk_test
