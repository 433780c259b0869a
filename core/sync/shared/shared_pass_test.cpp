/*
 * Runs the shared-file pass between three PCs that have separate stores but meet in one temporary
 * drive folder. A test edits a store, calls `run` for one PC or `run_all` for rounds over the
 * three, then compares the stores and the files on the drive. PCs run in the order 0, 1, 2, so how
 * far a change travels in one round depends on who made it. Faults and replaced answers are set on
 * one PC's drive client. The last test checks the ordering of Vault key records without a store or
 * a drive.
 */
#include "core/sync/shared/shared_pass.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/smart_stacks/smart_stack_store.h"
#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/tags/shared_tombstones.h"
#include "core/store/tags/tag_writes.h"
#include "core/store/test_store.h"
#include "core/sync/drive/testing/folder_drive.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/shared/shared_apply.h"
#include "core/sync/shared/shared_local.h"
#include "core/sync/shared/vault_record_order.h"
#include "core/vault/vault_remote.h"
#include "core/vault/vault_sync_file.h"

namespace quillory {
namespace {

using testing::DriveFault;
using testing::FolderDrive;

// One PC: its own store and its own client of the shared drive folder.
struct Pc {
  TestStore ts;
  std::unique_ptr<FolderDrive> drive;
  const Store& store() const { return ts.store(); }
};

class SharedPassTest : public ::testing::Test {
 protected:
  // Declared before `pcs`, so it is destroyed after the drive clients that work in it.
  TempDir folder;
  std::vector<Pc> pcs;

  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      auto ts = TestStore::open();
      ASSERT_TRUE(ts);
      pcs.push_back(Pc{std::move(*ts), std::make_unique<FolderDrive>(folder.path())});
    }
  }

  Result<SharedSyncOutcome> run(int pc) { return sync_shared_run(pcs[pc].store(), *pcs[pc].drive, "drive"); }

  // Sets a tag's colour as a local edit would: the clock tick and the write share one
  // `store_write`, and the stamp joins that tick with this PC's own device id.
  void colour(int pc, const std::string& name, std::optional<PaperColor> color) {
    auto done = store_write(pcs[pc].store(), [&](Connection& c) -> Status {
      auto t = clock_tick(c);
      if (!t) return fail(t.error());
      return tag_color_set_by_name(c, name, color, Stamp{*t, pcs[pc].store().device_id()});
    });
    ASSERT_TRUE(done) << done.error().display();
  }

  // Answers nullopt both for a missing tag row and for a row whose colour is null, so it can't
  // tell a deleted tag from an uncoloured one.
  std::optional<std::string> colour_of(int pc, const std::string& name) {
    auto r = store_read(pcs[pc].store(), [&](Connection& c) {
      return absent_if_no_row(query_row(c, "SELECT color FROM tags WHERE name = ?1", {name}, rows::opt_text0));
    });
    EXPECT_TRUE(r);
    return r && *r ? **r : std::nullopt;
  }

  SharedFile local(int pc) { return *store_read_shared_local(pcs[pc].store()); }

  // Passing no id makes a new smart stack; its id is returned because the shared entries are keyed
  // by id, not by name.
  std::string smart(int pc, const std::string& name) {
    auto saved = smart_stack_upsert(pcs[pc].store(), std::nullopt, SmartStackInput{.name = name});
    EXPECT_TRUE(saved) << saved.error().display();
    return saved->stack.id;
  }

  // Two rounds are enough for full exchange. In the first, PC 1 reads PC 0's file and PC 2 reads
  // both, so only PC 2 ends with everything; in the second, PCs 0 and 1 pick up the rest from PC
  // 2's file.
  void run_all(int rounds = 2) {
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < 3; ++i) {
        auto out = run(i);
        ASSERT_TRUE(out) << out.error().display();
        ASSERT_FALSE(out->problem);
      }
    }
  }
};

TEST_F(SharedPassTest, ThreePcsConvergeOnColoursSmartStacksAndTombstones) {
  colour(0, "Work", PaperColor::blue);
  colour(1, "work", PaperColor::pink);  // later: wins everywhere
  colour(2, "home", PaperColor::green);
  const std::string kept = smart(0, "Week");
  const std::string removed = smart(1, "Old");
  run_all();
  // The rounds before this gave every PC a live copy of the stack, so the removal has to beat
  // those copies and not merely keep the stack from spreading.
  ASSERT_TRUE(smart_stack_delete(pcs[1].store(), removed));
  run_all();

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(colour_of(i, "work"), "pink") << i;
    EXPECT_EQ(colour_of(i, "home"), "green") << i;
    auto list = smart_stack_list(pcs[i].store());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1U) << i;
    EXPECT_EQ((*list)[0].stack.id, kept);
    EXPECT_EQ(local(i), local(0)) << i;
    auto file = pcs[i].drive->get(*sync_path_shared_file(pcs[i].store().device_id()));
    ASSERT_TRUE(file);
    EXPECT_EQ(*shared_file_read(file->bytes), local(0));
  }
  // The tombstone stays as an entry under the stack's id; without it a live copy in another PC's
  // file would have nothing to lose against.
  EXPECT_TRUE(local(2).smart_stacks.at(removed).value.deleted);

  // Nothing changed: no PC writes its file again.
  for (auto& pc : pcs) pc.drive->clear_calls();
  // The pass puts its file only when the new bytes differ from those it has just fetched, so this
  // also checks that equal content is written as equal bytes.
  run_all(1);
  for (auto& pc : pcs) EXPECT_EQ(pc.drive->count(DriveOp::put), 0U);
}

TEST_F(SharedPassTest, NewerRemovalClearsTheColourAndAnOlderOneIsIgnored) {
  colour(0, "work", PaperColor::blue);
  // One round is enough here: PC 0 runs first and publishes, and the other two read its file in
  // the same round.
  run_all(1);
  ASSERT_EQ(colour_of(1, "work"), "blue");
  // PC 1 deletes the tag's colour entry: a tombstone newer than the colour.
  auto done = store_write(pcs[1].store(), [&](Connection& c) -> Status {
    auto t = clock_tick(c);
    if (!t) return fail(t.error());
    // The tombstone is what travels to the other PCs, while the call after it clears the colour in
    // this store. Both belong to one `store_write`.
    QUILLORY_TRY(shared_tombstone_put(c, TombstoneKind::tag_color, "work", Stamp{*t, pcs[1].store().device_id()}));
    return tag_color_clear_by_name(c, "work");
  });
  ASSERT_TRUE(done);
  run_all();
  EXPECT_EQ(colour_of(0, "work"), std::nullopt);
  EXPECT_TRUE(local(0).tag_colors.at("work").value.deleted);
  colour(2, "work", PaperColor::gray);  // newer than the removal: the colour comes back
  run_all();
  EXPECT_EQ(colour_of(0, "work"), "gray");
  EXPECT_FALSE(local(0).tag_colors.at("work").value.deleted);
}

TEST_F(SharedPassTest, FirstRunMakesTheFolderAndEachDriveErrorStopsCleanly) {
  // Even an empty store publishes: with no file of its own on the drive, the fetched bytes are
  // absent and differ from whatever would be written. The missing devices folder counts as not
  // found and does not stop the pass.
  auto out = run(0);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->problem);
  EXPECT_EQ(pcs[0].drive->count(DriveOp::create_folder), 1U);

  colour(1, "work", PaperColor::blue);
  const DriveError errors[] = {DriveError::offline(), DriveError::rate_limited(std::chrono::seconds(60)),
                               DriveError::conflict(), DriveError::too_large(), DriveError::sign_in_refused(),
                               DriveError::failed("Test drive: get failed")};
  const std::string own = *sync_path_shared_file(pcs[1].store().device_id());
  // Each operation stops the pass at a different point: list at the devices folder, get at PC 0's
  // file, and put at PC 1's own file, which is due because it does not exist yet.
  for (DriveOp op : {DriveOp::list, DriveOp::get, DriveOp::put}) {
    for (const auto& error : errors) {
      pcs[1].drive->clear_faults();
      pcs[1].drive->fail({.op = op, .error = error});
      auto stopped = run(1);
      // A drive error is part of a successful answer, in `problem`; the outer result fails only
      // for core errors.
      ASSERT_TRUE(stopped);
      EXPECT_EQ(stopped->problem, error);
      EXPECT_FALSE(stopped->vault_changed);
    }
  }
  // The fault still set at this point is on put, so this get really looks in the folder.
  EXPECT_FALSE(pcs[1].drive->get(own));  // never written
  pcs[1].drive->clear_faults();
  ASSERT_TRUE(run(1));
  EXPECT_TRUE(pcs[1].drive->get(own));
}

TEST_F(SharedPassTest, HostileFilesChangeNothingAndTooNewStops) {
  colour(0, "work", PaperColor::blue);
  run_all(1);
  const SharedFile before = local(1);
  const std::string pc0 = *sync_path_shared_file(pcs[0].store().device_id());
  // Dated 2099, far later than PC 0's blue, so an entry wrongly accepted with this stamp would win
  // and show up as a change.
  const std::string stamp = R"({"device":"01HZZZZZZZZZZZZZZZZZZZZZZA","hlc":"2099-01-01T00:00:00.000Z"})";
  // In turn: broken JSON, an unknown colour word, a control character in a tag name, a tag name
  // with outer spaces, a stack name that is a number, and a number too large for a double as the
  // stamp's time.
  for (std::string bytes : {std::string("{not json"), std::string(R"({"fmt":1,"tagColors":{"work":{"stamp":)") + stamp +
                                                          R"(,"color":"chartreuse"}}})",
                            std::string(R"({"fmt":1,"tagColors":{"x\u0001":{"stamp":)") + stamp + R"(,"color":"blue"}}})",
                            std::string(R"({"fmt":1,"tagColors":{" work ":{"stamp":)") + stamp + R"(,"deleted":true}}})",
                            std::string(R"({"fmt":1,"smartStacks":{"smart-z":{"stamp":)") + stamp +
                                R"(,"definition":{"name":5}}}})",
                            std::string(R"({"fmt":1,"tagColors":{"work":{"stamp":{"hlc":1e999},"deleted":true}}})")}) {
    pcs[1].drive->replace_get(pc0, bytes);
    auto out = run(1);
    ASSERT_TRUE(out) << bytes;
    EXPECT_FALSE(out->problem) << bytes;
    // Comparing the whole shared content also catches stray entries and tombstones, not just a
    // changed colour for "work".
    EXPECT_EQ(local(1), before) << bytes;
  }
  pcs[1].drive->replace_get(pc0, R"({"fmt":2})");
  auto out = run(1);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->problem, DriveError::too_new());
}

// Gives the PC a Vault header of its own (random bytes of the right sizes:
// nothing here opens it) and turns sealed-note sync on or off.
void give_vault(const Store& store, const std::string& key_id, std::int64_t generation, const std::string& made) {
  auto done = store_write(store, [&](Connection& c) -> Status {
    const std::vector<std::uint8_t> salt(16, 1), wrapped(60, 2), kcv(40, 3);
    // The header is always row 1, so the old one has to go before the insert; a second call thus
    // replaces the Vault.
    QUILLORY_TRY(exec(c, "DELETE FROM vault_header", {}));
    // `made` fills both created_at and changed_at through ?4.
    return exec(c,
                "INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, created_at, "
                "changed_at, key_id, generation) VALUES (1, ?1, 8, 1, 1, ?2, ?3, ?4, ?4, ?5, ?6)",
                {salt, wrapped, kcv, made, key_id, generation});
  });
  ASSERT_TRUE(done) << done.error().display();
}

// Writes the setting straight into its table as JSON text, replacing an earlier value, so a test
// can switch it on and off again.
void sync_vault(const Store& store, bool on) {
  auto done = store_write(store, [&](Connection& c) {
    return exec(c, "INSERT INTO settings (key, json) VALUES ('sync_vault', ?1) ON CONFLICT(key) DO UPDATE SET json = excluded.json",
                {std::string(on ? "true" : "false")});
  });
  ASSERT_TRUE(done) << done.error().display();
}

TEST_F(SharedPassTest, VaultRecordsArePublishedAndTheNewestReachesEveryPc) {
  give_vault(pcs[0].store(), "KeyZero", 0, "2026-01-01T00:00:00.000Z");
  for (auto& pc : pcs) sync_vault(pc.store(), true);
  const auto vault_file = [&](int pc) { return *sync_path_vault_file(pcs[pc].store().device_id()); };
  const auto drive_key = [&](int pc) {
    auto k = vault_drive_key(pcs[pc].store());
    EXPECT_TRUE(k);
    return k ? *k : std::nullopt;
  };

  // PC 0 publishes; PC 1, without a Vault, is offered PC 0's key.
  auto zero = run(0);
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->vault_changed);
  auto published = pcs[0].drive->get(vault_file(0));
  ASSERT_TRUE(published);
  EXPECT_EQ(sync_vault_file_parse(published->bytes)->key_id, "KeyZero");
  auto first = run(1);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->vault_changed);
  // PC 1 has the setting on but no header, so it has no record of its own and PC 0's becomes the
  // choice by default.
  EXPECT_EQ(drive_key(1), (DriveVaultKey{.key_id = "KeyZero", .has_vault = false, .own = false, .asks = true}));
  EXPECT_FALSE(pcs[1].drive->get(vault_file(1)));  // nothing of its own to publish
  EXPECT_FALSE(run(1)->vault_changed);              // the same choice again changes nothing

  // A later generation on PC 2 takes precedence on every PC; PC 0 is asked too.
  give_vault(pcs[2].store(), "KeyTwo", 1, "2026-02-01T00:00:00.000Z");
  ASSERT_TRUE(run(2));
  // PC 2 has already published, so a single round brings its key to both others. Generation 1 goes
  // before PC 0's generation 0.
  run_all(1);
  EXPECT_EQ(drive_key(0)->key_id, "KeyTwo");
  EXPECT_TRUE(drive_key(0)->has_vault);
  EXPECT_EQ(drive_key(1)->key_id, "KeyTwo");
  EXPECT_EQ(drive_key(2), std::nullopt);  // its own key never waits

  // Sync of sealed notes turned off: PC 2's file goes and the others forget its key.
  sync_vault(pcs[2].store(), false);
  // PC 2 has to run before the others: its own pass is what removes its file, and they would still
  // choose KeyTwo while that file is there.
  ASSERT_TRUE(run(2));
  run_all(1);
  EXPECT_FALSE(pcs[2].drive->get(vault_file(2)));
  // With KeyTwo gone PC 0's choice is its own record again, which leaves nothing to ask; PC 1
  // falls back to KeyZero.
  EXPECT_EQ(drive_key(0), std::nullopt);
  EXPECT_EQ(drive_key(1)->key_id, "KeyZero");

  // A hostile file of another PC is passed over; "fmt" 2 stops the pass.
  for (std::string bytes : {std::string("{not json"), std::string(R"({"fmt":1,"keyId":"a-b"})")}) {
    pcs[1].drive->replace_get(vault_file(0), bytes);
    auto out = run(1);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->problem) << bytes;
    // PC 0's file was the last one PC 1 could choose from. When it does not read, the choice is
    // empty and the earlier KeyZero is dropped, not kept.
    EXPECT_EQ(drive_key(1), std::nullopt) << bytes;
  }
  pcs[1].drive->replace_get(vault_file(0), R"({"fmt":2})");
  auto newer = run(1);
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->problem, DriveError::too_new());
}

TEST_F(SharedPassTest, VaultStepDriveErrorsStopThePass) {
  give_vault(pcs[0].store(), "KeyZero", 0, "2026-01-01T00:00:00.000Z");
  sync_vault(pcs[0].store(), true);
  run_all(1);
  const std::string own = *sync_path_vault_file(pcs[0].store().device_id());
  const std::string other = *sync_path_vault_file(pcs[1].store().device_id());
  // Raising the generation makes the local record differ from the published file, so a put of the
  // own file is due in the next pass.
  ASSERT_TRUE(store_write(pcs[0].store(), [](Connection& c) { return exec(c, "UPDATE vault_header SET generation = 1", {}); }));
  // The own path comes first on purpose. While its faults stand the file keeps generation 0 and
  // the put stays due; the first pass with a fault on the other path then writes generation 1.
  for (const std::string& path : {own, other}) {
    for (DriveOp op : {DriveOp::get, DriveOp::put}) {
      pcs[0].drive->clear_faults();
      // The path limits the fault to one Vault file, so the shared.json steps before it succeed
      // and the error can only come from the Vault step.
      pcs[0].drive->fail({.op = op, .path = path, .error = DriveError::offline()});
      auto out = run(0);
      ASSERT_TRUE(out);
      if (op == DriveOp::put && path == other) {
        EXPECT_FALSE(out->problem);  // nothing is put there
        continue;
      }
      EXPECT_EQ(out->problem, DriveError::offline()) << path;
      EXPECT_FALSE(out->vault_changed);
    }
  }
  pcs[0].drive->clear_faults();
  ASSERT_TRUE(run(0));
  EXPECT_EQ(sync_vault_file_parse(pcs[0].drive->get(own)->bytes)->generation, 1U);
}

TEST(VaultRecordOrder, NewerOnlyWhenOlderInBothTimeAndGeneration) {
  const auto t = [](int s) { return Timestamp{std::chrono::milliseconds{s * 1000LL}}; };
  const auto record = [](const char* id, std::uint64_t generation, Timestamp made) {
    VaultKeyRecord r;
    r.key_id = id;
    r.generation = generation;
    r.made_at = made;
    return r;
  };
  // Here `a` is generation 2 made at 10 s and `b` generation 2 made at 5 s. The time test passes
  // as 5 < 10, but equal generations fall back to asking whether 10 < 5, so the answer is false.
  VaultKeyRecord a = record("a", 2, t(10));
  VaultKeyRecord b = record("b", 2, t(5));
  EXPECT_FALSE(sync_stamp_is_newer(a, b));  // equal generations
  b.generation = 3;
  EXPECT_FALSE(sync_stamp_is_newer(a, b));  // b older in time but higher generation
  // Now 5 < 10 and 1 < 2 both hold, the one case in this test that answers true.
  b.generation = 1;
  EXPECT_TRUE(sync_stamp_is_newer(a, b));
  // With equal times the first check already answers false, although `b` still has the lower
  // generation.
  b.made_at = t(10);
  EXPECT_FALSE(sync_stamp_is_newer(a, b));
  EXPECT_EQ(sync_shared_entry_clone("pc", a).name, "pc");
}

}  // namespace
}  // namespace quillory
