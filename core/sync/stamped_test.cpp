// Stamp order, the normalised stamp list, version vectors and the choice
// between two versions of one field.
#include "core/sync/stamped.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/store/clock.h"
#include "core/sync/stamped_json.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;

// Checks ordering, list trimming, version vectors and field choice against small made-up inputs
// whose results can be worked out by hand. This function gives a time as an offset from midnight
// UTC on 1 March 2025; stamp joins it with a numbered device id, and the version template wraps a
// stamp and a value into a field version. The tests share only these helpers and no state, so they
// can run in any order.
Timestamp stamped_at(std::chrono::milliseconds since) {
  return Timestamp{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}} + since;
}

// A valid device id ending in the decimal digits of `n`.
std::string device(int n) {
  const std::string digits = std::to_string(n);
  // The prefix of 4 and the padded number of 22 give the 26 characters of a ULID. Zero padding
  // makes text order follow number order, so device(9) sorts before device(10). `n` must not be
  // negative, as a minus sign is not a ULID character.
  return "01HV" + std::string(22 - digits.size(), '0') + digits;
}

Stamp stamp(std::chrono::milliseconds since, int dev) { return Stamp{stamped_at(since), device(dev)}; }

TEST(StampOrder, OrdersByTimeThenDeviceText) {
  struct Case {
    std::optional<Stamp> a;
    std::optional<Stamp> b;
    StampOrder order;
  };
  // In the row with 3ms against 2ms the later time wins although the other device id is greater.
  // The short ids work because stamp_cmp compares plain text and does not check for a ULID. "a" is
  // byte 97 and "B" is byte 66, hence newer.
  const Case cases[] = {
      {std::nullopt, std::nullopt, StampOrder::tie},
      {std::nullopt, stamp(0ms, 1), StampOrder::older},
      {stamp(0ms, 1), std::nullopt, StampOrder::newer},
      {stamp(1ms, 1), stamp(2ms, 9), StampOrder::older},
      {stamp(3ms, 1), stamp(2ms, 9), StampOrder::newer},
      {stamp(5ms, 2), stamp(5ms, 3), StampOrder::older},  // ids differ in the last character
      {stamp(5ms, 3), stamp(5ms, 2), StampOrder::newer},
      {stamp(5ms, 3), stamp(5ms, 3), StampOrder::tie},
      {Stamp{stamped_at(0ms), "ABC"}, Stamp{stamped_at(0ms), "ABCD"}, StampOrder::older},  // a prefix is smaller
      {Stamp{stamped_at(0ms), "a"}, Stamp{stamped_at(0ms), "B"}, StampOrder::newer},       // bytes, not letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stamp_cmp(c.a, c.b), c.order);
    // stamp_eq takes plain stamps, so the rows with a missing one cannot be passed to it.
    if (c.a && c.b) {
      EXPECT_EQ(stamp_eq(*c.a, *c.b), c.order == StampOrder::tie);
    }
  }
}

TEST(StampList, SortsDropsRepeatsAndKeepsShortListsWhole) {
  // Four stamps go in and three come out: the repeated 9ms stamp collapses, and the two at 1ms are
  // ordered by device.
  const std::vector<Stamp> out = sync_sort_entries({stamp(9ms, 1), stamp(1ms, 2), stamp(9ms, 1), stamp(1ms, 1)});
  EXPECT_EQ(out, (std::vector<Stamp>{stamp(1ms, 1), stamp(1ms, 2), stamp(9ms, 1)}));
  EXPECT_TRUE(sync_sort_entries({}).empty());
}

TEST(StampList, KeepsTheNewestDevicesFirstWhenCut) {
  // Forty devices, one stamp each, handed over newest first: the 32 newest devices stay.
  std::vector<Stamp> forty;
  // Built in descending order, so a list returned unsorted would fail the comparison.
  for (int i = 40; i > 0; --i) forty.push_back(stamp(std::chrono::milliseconds(i), i));
  std::vector<Stamp> newest;
  // 40 stamps less the 32 kept leaves out the 8 oldest, so the result starts at 9.
  for (int i = 9; i <= 40; ++i) newest.push_back(stamp(std::chrono::milliseconds(i), i));
  EXPECT_EQ(sync_sort_entries(forty), newest);

  // One device with 39 stamps and a second with the oldest one: the second keeps its stamp.
  std::vector<Stamp> lopsided{stamp(0ms, 2)};
  for (int i = 1; i <= 39; ++i) lopsided.push_back(stamp(std::chrono::milliseconds(i), 1));
  std::vector<Stamp> kept{stamp(0ms, 2)};
  // These 31 stamps and the one of device 2 make 32. Keeping simply the newest 32 would give times
  // 8 to 39 and lose device 2.
  for (int i = 9; i <= 39; ++i) kept.push_back(stamp(std::chrono::milliseconds(i), 1));
  EXPECT_EQ(sync_sort_entries(lopsided), kept);
}

TEST(VersionVectors, HaveSeenAndCover) {
  const VersionVector vv{{device(1), stamped_at(10ms)}, {device(2), stamped_at(5ms)}};
  // An equal time counts as seen; one millisecond later does not.
  EXPECT_TRUE(version_vector_has_seen(vv, stamp(10ms, 1)));
  EXPECT_FALSE(version_vector_has_seen(vv, stamp(11ms, 1)));
  EXPECT_FALSE(version_vector_has_seen(vv, stamp(1ms, 3)));
  EXPECT_FALSE(version_vector_has_seen({}, stamp(1ms, 1)));

  // With no entries to check, the empty vector is covered.
  EXPECT_TRUE(version_vector_covers(vv, {}));
  EXPECT_TRUE(version_vector_covers(vv, {{device(1), stamped_at(10ms)}}));
  EXPECT_FALSE(version_vector_covers(vv, {{device(1), stamped_at(11ms)}}));
  // Device 3 is unknown to `vv`, so even the base time is not covered.
  EXPECT_FALSE(version_vector_covers(vv, {{device(3), stamped_at(0ms)}}));
}

TEST(VersionVectors, JsonDropsOnlyTheBadMembers) {
  // The one good entry also tests the conversion: 10:15 at +01:00 is 09:15 UTC, and .4179 is cut
  // to .417, not rounded to .418. The others fail for one reason each: a number as time, a name
  // that is no ULID, and text that is no time.
  nlohmann::json value = {{device(1), "2025-03-01T10:15:02.4179+01:00"},
                          {device(2), 12},
                          {"not-a-ulid", "2025-03-01T00:00:00Z"},
                          {device(3), "never"}};
  const VersionVector vv = version_vector_from_json(value);
  EXPECT_EQ(vv, (VersionVector{{device(1), stamped_at(9h + 15min + 2s + 417ms)}}));
  EXPECT_EQ(version_vector_to_json(vv).dump(), "{\"" + device(1) + R"(":"2025-03-01T09:15:02.417Z"})");
  EXPECT_TRUE(version_vector_from_json(nlohmann::json::array()).empty());
}

// A sync file's ids need only their 26 characters, whatever the first; the
// store's own stamp columns also need the id to decode to 128 bits.
TEST(SyncIds, NeedOnlyTheirCharacters) {
  // 26 characters of 5 bits hold 130 bits, so an id starting above 7 does not fit in 128.
  for (const std::string id : {"8ZZZZZZZZZZZZZZZZZZZZZZZZZ", "z1aryz6s41tsv4rrffq69g5fav"}) {
    const nlohmann::json plain = {{"hlc", "2025-03-01T00:00:00.000Z"}, {"device", id}};
    nlohmann::json more = plain;
    more["note"] = 1;
    // `plain` has exactly two members and is read in place, while `more` goes through the general
    // reader; both must give the same answer.
    for (const auto& value : {plain, more}) {
      const auto read = stamp_from_json_value(value);
      ASSERT_TRUE(read.has_value()) << value.dump();
      // The id comes back unchanged, lower case included.
      EXPECT_EQ(read->device, id);
      EXPECT_EQ(stamp_from_json(value.dump()), std::nullopt) << value.dump();
    }
    EXPECT_EQ(version_vector_from_json({{id, "2025-03-01T00:00:00Z"}}), (VersionVector{{id, stamped_at(0ms)}}));
  }
}

template <class T>
Stamped<T> version(std::optional<Stamp> s, T value, JsonMembers other = {}) {
  return Stamped<T>{std::move(s), std::move(value), std::move(other)};
}

TEST(FieldChoice, StampsDecideBeforeValues) {
  using Color = std::optional<PaperColor>;
  const auto stamped = version<Color>(stamp(1ms, 1), PaperColor::blue);
  // By text alone this version would win, since "value" sorts after "stamp"; the missing stamp has
  // to decide first.
  const auto unstamped = version<Color>(std::nullopt, PaperColor::yellow);
  // Compares addresses, since stamped_pick returns one of its arguments and not a copy.
  EXPECT_EQ(&stamped_pick(stamped, unstamped), &stamped);
  EXPECT_EQ(&stamped_pick(unstamped, stamped), &stamped);

  // Has the greater device id and the greater colour word, yet loses on time.
  const auto older = version<Color>(stamp(1ms, 9), PaperColor::teal);
  const auto newer = version<Color>(stamp(2ms, 1), PaperColor::blue);
  EXPECT_EQ(&stamped_pick(older, newer), &newer);
  EXPECT_EQ(&stamped_pick(newer, older), &newer);
  // Equal hlc: the greater device id wins.
  const auto low = version<Color>(stamp(2ms, 1), PaperColor::teal);
  const auto high = version<Color>(stamp(2ms, 2), PaperColor::blue);
  EXPECT_EQ(&stamped_pick(low, high), &high);
}

TEST(FieldChoice, TiesGoToTheGreaterTextAndEqualVersionsToTheFirst) {
  using Color = std::optional<PaperColor>;
  const auto blue = version<Color>(stamp(1ms, 1), PaperColor::blue);
  const auto pink = version<Color>(stamp(1ms, 1), PaperColor::pink);
  // The stamps are equal, so the texts first differ at "blue" and "pink"; the result must not
  // depend on argument order.
  EXPECT_EQ(&stamped_pick(blue, pink), &pink);
  EXPECT_EQ(&stamped_pick(pink, blue), &pink);
  EXPECT_TRUE(stamped_less(blue, pink));
  EXPECT_FALSE(stamped_less(pink, blue));

  const auto blue_again = blue;
  // The two are equal in value, so only the address shows that the first argument is returned.
  EXPECT_EQ(&stamped_pick(blue, blue_again), &blue);
  EXPECT_FALSE(stamped_less(blue, blue_again));

  // A member from a later version makes the versions differ, and its text ranks them.
  const auto extra = version<Color>(stamp(1ms, 1), PaperColor::blue, {{"zz", 1}});
  EXPECT_NE(extra, blue);
  EXPECT_EQ(stamped_json_text(extra), R"({"stamp":{"device":")" + device(1) +
                                       R"(","hlc":"2025-03-01T00:00:00.001Z"},"value":"blue","zz":1})");
  // The texts part where `blue` closes with "}" and `extra` goes on with ",".
  EXPECT_EQ(&stamped_pick(blue, extra), &blue);

  // Both without stamps: the same rule.
  const auto bare_false = version<bool>(std::nullopt, false);
  const auto bare_true = version<bool>(std::nullopt, true);
  // Without stamps the texts are {"value":false} and {"value":true}, and "f" sorts before "t".
  EXPECT_TRUE(stamped_less(bare_false, bare_true));
  EXPECT_EQ(&stamped_pick(bare_false, bare_true), &bare_true);
}

TEST(FieldChoice, BodiesKeptOffTheDriveRankAboveCarriedOnes) {
  const Stamp s = stamp(1ms, 1);
  const SealedBody sealed{"k1", std::vector<std::uint8_t>(12), std::vector<std::uint8_t>(16),
                          std::vector<std::uint8_t>(12), std::vector<std::uint8_t>(16), {}};
  struct Case {
    SyncBody a;
    SyncBody b;
    bool a_below_b;
  };
  // The bare against carried rows come in mirrored pairs, so a comparison that answered true both
  // ways would fail. With no body the text closes right after the stamp, while a withdrawn one
  // goes on with a comma, so no body ranks higher.
  const Case cases[] = {
      {std::string("<p>z</p>"), BodyWithdrawn{}, true},
      {BodyWithdrawn{}, std::string("<p>z</p>"), false},
      {sealed, std::monostate{}, true},
      {std::monostate{}, sealed, false},
      {std::string("<p>a</p>"), std::string("<p>b</p>"), true},
      {std::string("<p>b</p>"), std::string("<p>a</p>"), false},
      // Both bare or both carried: by text ("}" sorts after ",", "html" before "sealed").
      {std::monostate{}, BodyWithdrawn{}, false},
      {std::string("<p>zzz</p>"), sealed, true},
  };
  for (const Case& c : cases) {
    const auto a = version<SyncBody>(s, c.a);
    const auto b = version<SyncBody>(s, c.b);
    EXPECT_EQ(stamped_less(a, b), c.a_below_b) << stamped_json_text(a) << " vs " << stamped_json_text(b);
  }
}

TEST(RawStamped, ReadsTheStampAndKeepsTheWholeText) {
  const auto value = nlohmann::json::parse(
      R"({"x":[1.0],"stamp":{"hlc":"2025-03-01T00:00:00.001Z","device":")" + device(1) + "\"}}");
  const RawStamped raw = raw_stamped_from_json(value);
  EXPECT_EQ(raw.stamp, stamp(1ms, 1));
  // The members come out in key order although "x" was read first, and 1.0 is not shortened to 1.
  EXPECT_EQ(raw.text, R"({"stamp":{"device":")" + device(1) + R"(","hlc":"2025-03-01T00:00:00.001Z"},"x":[1.0]})");
  EXPECT_EQ(raw_stamped_from_json(nlohmann::json(5)).stamp, std::nullopt);
  // A "stamp" member that cannot be read gives no stamp, just as a missing one does.
  EXPECT_EQ(raw_stamped_from_json(nlohmann::json::parse(R"({"stamp":"now"})")).stamp, std::nullopt);
}

}  // namespace
}  // namespace quillory
