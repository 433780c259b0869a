// Stacks and the cloud drives: adding another PC's stack and turning a drive's
// stacks off.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stack_drive.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stacks_test_support.h"

namespace quillory {
namespace {

using StackDriveTest = StoreFixture;

// A well-formed device id for stamps that come from elsewhere, distinct from the stack id below,
// which ends in R.
constexpr const char* kOtherPc = "01HQ3W5X7Y8Z9ABCDEFGHJKMNQ";
constexpr const char* kStackId = "01HQ3W5X7Y8Z9ABCDEFGHJKMNR";

// A listing that is accepted as it stands, so each test changes just the part it is about. The
// name is padded to show the trimming, and no property has a stamp or a theme until a test sets
// one.
DriveStackRecord listed(std::string id = kStackId) {
  DriveStackRecord ds;
  ds.id = std::move(id);
  ds.name = {"  From Laptop ", std::nullopt};
  ds.color = {PaperColor::green, std::nullopt};
  ds.view = {StackView::grid, std::nullopt};
  ds.claude = {true, std::nullopt};
  ds.devices = {{"01HZZZZZZZZZZZZZZZZZZZZZZA", "Laptop", true}, {"01HZZZZZZZZZZZZZZZZZZZZZZB", "ZZZZZB", false}};
  return ds;
}

TEST_F(StackDriveTest, AddsTheStackLastWithItsCheckedFields) {
  make_stack("A");
  const Stack archived = make_stack("B");
  make_stack("C");
  ASSERT_TRUE(store_stack_archive(store(), archived.id));
  // The archived stack gets the highest sort, so the 8.0 expected below shows that archived stacks
  // count when the last place is worked out.
  exec("UPDATE stacks SET sort = 7 WHERE id = ?1", {archived.id});
  // A sync row left under the id before the stack exists; adding the stack must succeed in spite
  // of it.
  exec("INSERT INTO sync_note (stack_id, note_id, base) VALUES (?1, 'n', 'b')", {kStackId});

  DriveStackRecord ds = listed();
  for (auto& c : ds.id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));  // lower case is a ULID too
  // Ten minutes ahead of this PC, so created_at can pass it only if the stamp was folded into the
  // clock before the tick.
  const Timestamp later = time_now_ms() + std::chrono::minutes{10};
  ds.name.stamp = Stamp{later, kOtherPc};
  // The value breaks the theme-id rule but its stamp is good, so the NULL theme_stamp below proves
  // that the two are dropped together.
  ds.theme = {std::string("../../etc"), Stamp{later, kOtherPc}};
  auto added = store_stack_add_from_drive(store(), ds, StackSync::onedrive);
  ASSERT_TRUE(added) << added.error().display();
  EXPECT_EQ(added->name, "From Laptop");
  EXPECT_EQ(added->sort, 8.0);
  EXPECT_EQ(added->sync, StackSync::onedrive);
  EXPECT_EQ(added->color, PaperColor::green);
  EXPECT_EQ(added->view, StackView::grid);
  EXPECT_TRUE(added->claude);
  EXPECT_EQ(added->theme, std::nullopt);
  EXPECT_GT(added->created_at, later);  // the listing's stamp moved the clock first
  EXPECT_EQ(text("SELECT filters FROM stacks WHERE id = ?1", {ds.id}), "{}");
  EXPECT_EQ(text("SELECT added_from FROM stacks WHERE id = ?1", {ds.id}), "Laptop");
  EXPECT_EQ(text("SELECT name_stamp FROM stacks WHERE id = ?1", {ds.id}),
            stamp_to_column_text(Stamp{later, kOtherPc}));
  EXPECT_EQ(text("SELECT theme_stamp FROM stacks WHERE id = ?1", {ds.id}), std::nullopt);
  // The listing gave the colour without a stamp: the value is stored and the stamp column stays
  // NULL.
  EXPECT_EQ(text("SELECT color_stamp FROM stacks WHERE id = ?1", {ds.id}), std::nullopt);

  // The counterpart of the rejected theme: a well-formed id under a second stack id is kept.
  DriveStackRecord well = listed("01HQ3W5X7Y8Z9ABCDEFGHJKMNS");
  well.theme = {std::string("glassy"), Stamp{later, kOtherPc}};
  auto kept = store_stack_add_from_drive(store(), well, StackSync::drive);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->theme, "glassy");
}

TEST_F(StackDriveTest, RecordsTheFirstNamedPcAsWhereTheStackCameFrom) {
  // The newest writer may be a PC without a display name: its entry carries
  // only a fragment of its id, which names no PC the user knows.
  struct Case {
    const char* id;
    std::vector<DriveStackDevice> devices;
    std::optional<std::string> added_from;
  };
  // An unnamed newest writer is passed over for the named one after it; with only unnamed devices,
  // or none at all, the column stays NULL.
  const Case cases[] = {
      {"01HQ3W5X7Y8Z9ABCDEFGHJKMN1",
       {{"01HZZZZZZZZZZZZZZZZZZZZZZB", "ZZZZZB", false}, {"01HZZZZZZZZZZZZZZZZZZZZZZA", "Laptop", true}},
       "Laptop"},
      {"01HQ3W5X7Y8Z9ABCDEFGHJKMN2", {{"01HZZZZZZZZZZZZZZZZZZZZZZB", "ZZZZZB", false}}, std::nullopt},
      {"01HQ3W5X7Y8Z9ABCDEFGHJKMN3", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    DriveStackRecord ds = listed(c.id);
    ds.devices = c.devices;
    ASSERT_TRUE(store_stack_add_from_drive(store(), ds, StackSync::drive)) << c.id;
    EXPECT_EQ(text("SELECT added_from FROM stacks WHERE id = ?1", {std::string(c.id)}), c.added_from) << c.id;
  }
}

// A stack's id needs only its 26 characters, whatever the first of them.
TEST_F(StackDriveTest, TakesAnIdOfTheAlphabetWhateverItsFirstCharacter) {
  // A ULID's 26 characters carry 130 bits for a 128-bit value, so a strict reader stops at 7 for
  // the first one. Z and 8 lie above that and are still taken here.
  for (const char* id : {"Z1HQ3W5X7Y8Z9ABCDEFGHJKMN1", "81hq3w5x7y8z9abcdefghjkmn2"}) {
    auto added = store_stack_add_from_drive(store(), listed(id), StackSync::drive);
    ASSERT_TRUE(added) << id << ": " << added.error().display();
    // The id is kept exactly as given; the lower-case one is not folded to upper case.
    EXPECT_EQ(added->id, id);
  }
}

TEST_F(StackDriveTest, RefusesBadListingsAndStacksAlreadyHere) {
  const Stack here = make_stack("Here");
  // An archived stack beside the live one, so the final count covers both kinds.
  ASSERT_TRUE(store_stack_archive(store(), make_stack("x").id));
  struct Case {
    DriveStackRecord ds;
    StackSync drive;
    const char* sentence;
  };
  // U is not in the ULID alphabet, so this id fails on its last letter although its length is
  // right.
  DriveStackRecord bad_letter = listed("01HQ3W5X7Y8Z9ABCDEFGHJKMNU");
  // Only 25 characters, one short.
  DriveStackRecord short_id = listed("01HQ3W5X7Y8Z9ABCDEFGHJKMN");
  DriveStackRecord blank = listed();
  blank.name.value = " \t ";
  // Each case has a single fault and is otherwise acceptable, so the sentence it gets can come
  // from one check alone.
  const Case cases[] = {{listed(), StackSync::off, "a stack added from a drive syncs to it"},
                        {bad_letter, StackSync::drive, "a stack's id is an id"},
                        {short_id, StackSync::drive, "a stack's id is an id"},
                        {blank, StackSync::drive, "a stack needs a name"}};
  for (const auto& c : cases) {
    EXPECT_EQ(invalid_sentence(store_stack_add_from_drive(store(), c.ds, c.drive)), c.sentence);
  }

  // Taken just before the duplicate is tried, to show that a refused add does not move the clock.
  const auto clock_before = clock();
  // Bookkeeping of the stack that is already here. It must survive the refusal, which it would not
  // if the old sync rows were dropped before the id was checked.
  exec("INSERT INTO sync_note (stack_id, note_id, base) VALUES (?1, 'n', 'b')", {here.id});
  DriveStackRecord dup = listed(here.id);
  // Half an hour ahead, so the clock would visibly jump if this stamp were observed.
  dup.name.stamp = Stamp{time_now_ms() + std::chrono::minutes{30}, kOtherPc};
  auto r = store_stack_add_from_drive(store(), dup, StackSync::drive);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::stack_already_here);
  EXPECT_EQ(clock(), clock_before);
  EXPECT_EQ(count("SELECT count(*) FROM sync_note"), 1);
  // Only "Here" and the archived "x" remain: none of the refused listings left a row behind.
  EXPECT_EQ(count("SELECT count(*) FROM stacks"), 2);
}

TEST_F(StackDriveTest, TurnsOffEveryStackOfOneDrive) {
  const Stack a = make_stack("A");
  const Stack b = make_stack("B");
  const Stack c = make_stack("C");
  exec("UPDATE stacks SET sync = 'drive' WHERE id IN (?1, ?2)", {a.id, b.id});
  exec("UPDATE stacks SET sync = 'onedrive' WHERE id = ?1", {c.id});
  // Sync bookkeeping under A, which has to be gone once A is turned off.
  exec("INSERT INTO sync_blob (stack_id, sha256) VALUES (?1, ?2)", {a.id, std::string(64, 'f')});

  EXPECT_EQ(invalid_sentence(stacks_turn_off_drive(store(), StackSync::off)),
            "turning off a drive's stacks needs a drive");
  // Only the stacks whose locks the caller names are touched.
  const std::vector<std::string> just_b = {b.id};
  // A syncs with the same drive but is not named, so it keeps its choice.
  EXPECT_EQ(store_write_stacks_sync_off(store(), StackSync::drive, just_b), 1u);
  EXPECT_EQ(store_stack_get(store(), a.id)->sync, StackSync::drive);
  EXPECT_EQ(store_write_stacks_sync_off(store(), StackSync::drive, {}), 0u);

  // B goes back on the drive, so the full run has two stacks to turn off, A and B, and answers 2.
  exec("UPDATE stacks SET sync = 'drive' WHERE id = ?1", {b.id});
  auto turned = stacks_turn_off_drive(store(), StackSync::drive);
  ASSERT_TRUE(turned) << turned.error().display();
  EXPECT_EQ(*turned, 2u);
  EXPECT_EQ(count("SELECT count(*) FROM stacks WHERE sync = 'off'"), 2);
  // C syncs with the other drive and must come through unchanged.
  EXPECT_EQ(store_stack_get(store(), c.id)->sync, StackSync::onedrive);
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob"), 0);
  EXPECT_GT(store_stack_get(store(), a.id)->modified_at, a.modified_at);
  // With nothing left on the drive the first pass finds no ids and the total stays 0.
  EXPECT_EQ(stacks_turn_off_drive(store(), StackSync::drive), 0u);
}

}  // namespace
}  // namespace quillory
