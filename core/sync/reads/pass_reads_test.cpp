/*
 * Runs the pass reads against a test store that holds two synced stacks, one note in the first and
 * two in the second. The fixture inserts those rows before each test, and a test then adds the
 * sync, change or settings rows it needs with plain SQL and calls the read. No sync pass runs, so
 * the rows alone decide each answer.
 */
#include "core/sync/reads/pass_reads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/store/query.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

constexpr const char* kA = "01HZZZZZZZZZZZZZZZZZZZZZA1";
constexpr const char* kB = "01HZZZZZZZZZZZZZZZZZZZZZB2";
constexpr const char* kN1 = "01HZZZZZZZZZZZZZZZZZZZZZN1";
constexpr const char* kN2 = "01HZZZZZZZZZZZZZZZZZZZZZN2";
constexpr const char* kN3 = "01HZZZZZZZZZZZZZZZZZZZZZN3";

class PassReadsTest : public ::testing::Test {
 protected:
  TestStore ts = std::move(*TestStore::open());
  void run(std::string_view sql, Params p = {}) {
    auto r = store_write(ts.store(), [&](Connection& c) { return exec(c, sql, p); });
    ASSERT_TRUE(r) << sql << ": " << r.error().display();
  }
  // Stacks go in before the notes that name them. The expected counts below rest on this split:
  // kN1 alone in kA, kN2 and kN3 in kB.
  void SetUp() override {
    for (const char* s : {kA, kB}) {
      run("INSERT INTO stacks (id, name, sync, created_at, modified_at) VALUES (?1, ?1, 'drive', "
          "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
          {s});
    }
    for (auto [n, s] : {std::pair{kN1, kA}, std::pair{kN2, kB}, std::pair{kN3, kB}}) {
      run("INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, ?2, "
          "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
          {n, s});
    }
  }
};

TEST_F(PassReadsTest, KnownNotesIncludeOnesSyncedInTheStackAndToleratesMarkers) {
  // All three rows belong to kB, but the base of kN2 names kA as its stack value, which makes kN2
  // known in kA too. The base 'sealed' is not JSON and must not fail the read.
  run("INSERT INTO sync_note (stack_id, note_id, base) VALUES (?1, ?2, ?3), (?1, ?4, ''), (?1, ?5, 'sealed')",
      {kB, kN2, std::string(R"({"stack":{"value":")") + kA + R"("}})", kN3, kN1});
  auto known = sync_stack_known_note_ids(ts.store(), kA);
  ASSERT_TRUE(known) << known.error().display();
  // The read promises no order, so the ids are sorted before they are compared.
  std::ranges::sort(*known);
  EXPECT_EQ(*known, (std::vector<std::string>{kN1, kN2}));
  auto in_b = sync_stack_known_note_ids(ts.store(), kB);
  ASSERT_TRUE(in_b);
  // kN1 counts here only through its sync_note row. kN2 and kN3 qualify both as notes of kB and by
  // their rows, yet each is listed once.
  EXPECT_EQ(in_b->size(), 3U);
}

TEST_F(PassReadsTest, NoteCountAndPendingChangesWithSettings) {
  // kN1 is a note of kA, so it drops out of in_stack, while count covers the notes of kB whichever
  // ids were asked for.
  auto counted = sync_stack_note_count(ts.store(), kB, {kN1, kN2});
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->count, 2U);
  EXPECT_EQ(counted->in_stack, std::vector<std::string>{kN2});

  run("INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) VALUES (?1, ?2, 'upsert', 1, "
      "'2026-01-01T00:00:00.000Z', 'd'), (?1, ?2, 'upsert', 2, '2026-01-01T00:00:00.000Z', 'd'), (?3, ?2, 'upsert', "
      "1, '2026-01-01T00:00:00.000Z', 'd')",
      {kN2, kB, kN3});
  run("INSERT INTO sync_held (note_id, plain) VALUES (?1, NULL)", {kN3});
  // sync_vault is off by default, so reading it as on proves that the stored row was used.
  run("INSERT INTO settings (key, json) VALUES ('sync_attachments', '\"false\"'), ('sync_vault', 'true')");
  auto pending = sync_pending_changes(ts.store(), kB);
  ASSERT_TRUE(pending) << pending.error().display();
  ASSERT_EQ(pending->changes.size(), 2U);
  EXPECT_LT(pending->changes[0].first, pending->changes[1].first);
  EXPECT_TRUE(pending->sync_vault);
  EXPECT_TRUE(pending->sync_attachments);  // a string is not the boolean false
}

TEST_F(PassReadsTest, DeviceNameBesideTheFileReferences) {
  // The row with a NULL file_ref has nothing to hand over, so one reference is expected from two
  // rows.
  run("INSERT INTO sync_note (stack_id, note_id, base, file_ref) VALUES (?1, ?2, '{}', '{\"seq\":1}'), (?1, ?3, '{}', NULL)",
      {kB, kN2, kN3});
  auto read = sync_read_device_and_refs(ts.store(), kB);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->refs.size(), 1U);
  EXPECT_FALSE(read->device_name);
  // The spaces inside the stored string show that the name comes back trimmed.
  run("INSERT INTO settings (key, json) VALUES ('device_name', '\"  Desk \"')");
  EXPECT_EQ(sync_read_device_and_refs(ts.store(), kB)->device_name, "Desk");
}

}  // namespace
}  // namespace quillory
