/*
 * Checks the merge rules with small tables of cases, each giving two versions and the result they
 * must produce. Several tests also exchange the two sides, because PCs that merge the same pair in
 * a different order have to agree. Stamps are built from a device and a number of seconds after
 * one fixed instant, so a case reads as small numbers and does not depend on the clock.
 */
#include "core/sync/cycle/stamped_merge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillory {
namespace {

// The ids differ in the last character only, which makes B the greater device when two stamps
// share an instant.
constexpr const char* kFieldDevA = "0000000000000000000000000A";
constexpr const char* kFieldDevB = "0000000000000000000000000B";

Timestamp field_at(int s) { return std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::seconds{s}; }
Stamp field_stamp(const char* device, int s) { return stamp_new(field_at(s), device); }

// Only the entry of the stamp's own device counts: B at 9 says nothing about a stamp of A at 5. An
// entry equal to the stamp already covers it.
TEST(VvCovers, SeesAStampOnlyThroughItsDeviceEntry) {
  struct Case {
    const char* name;
    VersionVector vv;
    std::optional<Stamp> stamp;
    bool covers;
  };
  const Case cases[] = {
      {"missing stamp, empty vector", {}, std::nullopt, true},
      {"empty vector", {}, field_stamp(kFieldDevA, 5), false},
      {"entry equal to the stamp", {{kFieldDevA, field_at(5)}}, field_stamp(kFieldDevA, 5), true},
      {"entry later", {{kFieldDevA, field_at(6)}}, field_stamp(kFieldDevA, 5), true},
      {"entry earlier", {{kFieldDevA, field_at(4)}}, field_stamp(kFieldDevA, 5), false},
      {"only another device", {{kFieldDevB, field_at(9)}}, field_stamp(kFieldDevA, 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vv_covers(c.vv, c.stamp), c.covers);
  }
}

// B is in both vectors, at 1 and 3, and must come out at 3 from either side; the devices found in
// one vector only are kept as they are.
TEST(VvUnion, KeepsEveryDeviceAtItsLaterTime) {
  const VersionVector a{{kFieldDevA, field_at(5)}, {kFieldDevB, field_at(1)}};
  const VersionVector b{{kFieldDevB, field_at(3)}, {"0000000000000000000000000C", field_at(2)}};
  const VersionVector want{{kFieldDevA, field_at(5)}, {kFieldDevB, field_at(3)}, {"0000000000000000000000000C", field_at(2)}};
  EXPECT_EQ(vv_union(a, b), want);
  EXPECT_EQ(vv_union(b, a), want);
}

using Text = Stamped<std::string>;
Text txt(std::optional<Stamp> stamp, const char* value) { return {std::move(stamp), value, {}}; }
using Color = Stamped<std::optional<PaperColor>>;
Color col(std::optional<Stamp> stamp, PaperColor value) { return {std::move(stamp), value, {}}; }

TEST(MergeStampedField, WithVectorsPicksTheWinnerAndRelation) {
  struct Case {
    const char* name;
    Text a, b;
    VersionVector a_vv, b_vv;
    FieldMerge want;
  };
  const VersionVector none;
  // The rows set the rules against each other. Where b saw a, a is stamped 9 and b only 2, yet b
  // wins, because its vector holds A at 9 and the other vector is empty. Where neither saw the
  // other, the entries stop one second short (8 against 9, 1 against 2), so the clock decides for
  // a.
  const Case cases[] = {
      {"only b stamped", txt(std::nullopt, "z"), txt(field_stamp(kFieldDevB, 1), "a"), none, none,
       {MergeSide::second, ChangeRelation::concurrent}},
      {"only a stamped", txt(field_stamp(kFieldDevA, 1), "a"), txt(std::nullopt, "z"), none, none,
       {MergeSide::first, ChangeRelation::concurrent}},
      {"neither stamped, equal", txt(std::nullopt, "x"), txt(std::nullopt, "x"), none, none,
       {MergeSide::first, ChangeRelation::equal}},
      {"neither stamped, greater text wins", txt(std::nullopt, "apple"), txt(std::nullopt, "pear"), none, none,
       {MergeSide::second, ChangeRelation::concurrent}},
      {"same stamp, greater text wins", txt(field_stamp(kFieldDevA, 1), "pear"), txt(field_stamp(kFieldDevA, 1), "apple"), none, none,
       {MergeSide::first, ChangeRelation::equal}},
      {"b saw a, with the earlier stamp", txt(field_stamp(kFieldDevA, 9), "a"), txt(field_stamp(kFieldDevB, 2), "b"), none, {{kFieldDevA, field_at(9)}},
       {MergeSide::second, ChangeRelation::ordered}},
      {"a saw b, with the earlier stamp", txt(field_stamp(kFieldDevA, 2), "a"), txt(field_stamp(kFieldDevB, 9), "b"), {{kFieldDevB, field_at(9)}}, none,
       {MergeSide::first, ChangeRelation::ordered}},
      {"both saw each other", txt(field_stamp(kFieldDevA, 2), "a"), txt(field_stamp(kFieldDevB, 9), "b"), {{kFieldDevB, field_at(9)}}, {{kFieldDevA, field_at(2)}},
       {MergeSide::second, ChangeRelation::mutual}},
      {"neither saw the other", txt(field_stamp(kFieldDevA, 9), "a"), txt(field_stamp(kFieldDevB, 2), "b"), {{kFieldDevB, field_at(1)}}, {{kFieldDevA, field_at(8)}},
       {MergeSide::first, ChangeRelation::concurrent}},
      {"same instant, greater device wins", txt(field_stamp(kFieldDevB, 5), "a"), txt(field_stamp(kFieldDevA, 5), "b"), none, none,
       {MergeSide::first, ChangeRelation::concurrent}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_stamped_field(c.a, c.b, c.a_vv, c.b_vv), c.want);
    // The same change wins whichever version comes first.
    const FieldMerge swapped = merge_stamped_field(c.b, c.a, c.b_vv, c.a_vv);
    EXPECT_EQ(swapped.relation, c.want.relation);
    // Two equal versions give `first` in both directions, so the winning side changes only when
    // the versions differ.
    if (!(c.a == c.b)) {
      EXPECT_NE(swapped.winner, c.want.winner);
    }
  }
}

// With no stamps and empty vectors the tie-break alone decides. The withdrawn body must win from
// either side, whatever the HTML says.
TEST(MergeStampedField, BodyWithoutStampsPrefersWithdrawnOverHtml) {
  const Stamped<SyncBody> html{std::nullopt, std::string("<p>zzz</p>"), {}};
  const Stamped<SyncBody> withdrawn{std::nullopt, BodyWithdrawn{}, {}};
  EXPECT_EQ(merge_stamped_field(html, withdrawn, {}, {}).winner, MergeSide::second);
  EXPECT_EQ(merge_stamped_field(withdrawn, html, {}, {}).winner, MergeSide::first);
}

TEST(MergeStampedField, WithoutVectorsTheLaterStampWins) {
  struct Case {
    const char* name;
    Color a, b;
    MergeSide want;
  };
  // Pink wins a tie, as the last row shows. The first two rows therefore give pink to the side
  // that must lose, so they cannot pass by the tie-break alone.
  const Case cases[] = {
      {"later stamp, though b had seen nothing", col(field_stamp(kFieldDevA, 1), PaperColor::pink), col(field_stamp(kFieldDevB, 2), PaperColor::blue),
       MergeSide::second},
      {"stamp beats none", col(field_stamp(kFieldDevA, 1), PaperColor::blue), col(std::nullopt, PaperColor::pink), MergeSide::first},
      {"same stamp: pink above blue", col(field_stamp(kFieldDevA, 1), PaperColor::blue), col(field_stamp(kFieldDevA, 1), PaperColor::pink),
       MergeSide::second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_stamped_field(c.a, c.b), c.want);
  }
}

// Builds the shape merge_other_keys looks into: a "stamp" object with device and time, beside a
// payload that shows which side was taken.
nlohmann::json stamped_member(const char* device, int s, int value) {
  return {{"stamp", {{"device", device}, {"hlc", time_format_stamp(field_at(s))}}}, {"v", value}};
}

TEST(MergeOtherKeys, KeyByKeyTheNewerStampThenTheGreaterText) {
  struct Case {
    const char* name;
    nlohmann::json a, b, want;
  };
  // Its time, 9, is later than the 1 it meets, so it would win if the stamp were accepted. It
  // loses because a stamp with an unreadable device counts as none.
  const nlohmann::json bad_device = {{"stamp", {{"device", "not-a-ulid"}, {"hlc", time_format_stamp(field_at(9))}}}};
  const Case cases[] = {
      {"newer stamp wins", stamped_member(kFieldDevA, 1, 1), stamped_member(kFieldDevB, 2, 2), stamped_member(kFieldDevB, 2, 2)},
      {"newer stamp wins from a", stamped_member(kFieldDevB, 2, 2), stamped_member(kFieldDevA, 1, 1),
       stamped_member(kFieldDevB, 2, 2)},
      {"stamp beats none", 7, stamped_member(kFieldDevA, 1, 1), stamped_member(kFieldDevA, 1, 1)},
      {"a device that is no ULID counts as no stamp", bad_device, stamped_member(kFieldDevA, 1, 1),
       stamped_member(kFieldDevA, 1, 1)},
      {"no stamps, greater text wins", "b", "a", "b"},
      {"no stamps, greater text wins from b", 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each side also carries a key of its own, so every row checks as well that keys found on one
    // side only survive.
    const JsonMembers merged = merge_other_keys({{"k", c.a}, {"only_a", 1}}, {{"k", c.b}, {"only_b", 2}});
    EXPECT_EQ(merged, (JsonMembers{{"k", c.want}, {"only_a", 1}, {"only_b", 2}}));
  }
}

}  // namespace
}  // namespace quillory
