/*
 * Tests the JSON form of the hints from two sides. Fixed cases pin the default text, the accepted
 * shapes and the messages for refused ones. A randomized test then holds json_parse_hints against
 * json_parse<Hints> on written, cut and altered texts, so that its shortcut for written text
 * cannot drift from the general reader.
 */
#include "core/hints/hints_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace quillory {
namespace {

// Key order and the lack of white space are part of what is checked, since the shortcut in
// json_parse_hints matches these bytes. A new member of Hints changes this text.
constexpr const char* kDefaultHints =
    R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":null})";

TEST(HintsJsonTest, DefaultWritesExactlyAndReadsBack) {
  EXPECT_EQ(hints_to_json(Hints{}), kDefaultHints);
  // The short texts rely on every member having a default, and the last one on an unknown key
  // being skipped together with its array.
  for (const char* text : {kDefaultHints, "{}", "[]", R"({"codeBlock":null,"due":null})", R"({"kinds":[1,2,3]})"}) {
    auto h = json_parse_hints(text);
    // The streamed part is evaluated only when the assertion fails, so error() is not called on a
    // good result.
    ASSERT_TRUE(h) << text << ": " << h.error().to_string();
    EXPECT_EQ(*h, Hints{}) << text;
  }
}

TEST(HintsJsonTest, FullRecordRoundTripsInOrder) {
  Hints h;
  h.tracking = {{Carrier::fedEx, {0, 12}}, {Carrier::usps, {20, 42}}};
  h.emails = {{1, 2}};
  h.codeBlock = Span{0, 9};
  h.urls = {{6, 25}, {30, 40}};
  // The milliseconds are 2024-03-01T10:20:30.456Z. Because of the repeat, the shortcut declines
  // this text and the general reader takes it.
  h.due = DueHint{{3, 9}, Timestamp{std::chrono::milliseconds{1709288430456}},
                  Repeat{RepeatUnit::week, 2, DayOfWeek::monday, std::nullopt}};
  const std::string text = hints_to_json(h);
  // Looks only at the start of the due member; the rest of the repeat is covered by the round trip
  // below.
  EXPECT_NE(text.find(R"("due":{"span":{"start":3,"end":9},"at":"2024-03-01T10:20:30.456Z","repeat":{"unit":"week")"),
            std::string::npos)
      << text;
  auto back = json_parse_hints(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, h);
}

TEST(HintsJsonTest, ReaderAcceptsArrayFormsAndRefusesBadShapes) {
  // A span may be a pair, and a carrier either a plain name or an object with the name as its key
  // and null as its value.
  auto a = json_parse_hints(R"({"urls":[[6,25]],"tracking":[{"carrier":"fedEx","span":[0,12]},{"carrier":{"usps":null},"span":[1,2]}]})");
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_EQ(a->urls, (std::vector<Span>{{6, 25}}));
  EXPECT_EQ(a->tracking[1].carrier, Carrier::usps);
  // In the array form the position picks the member: the first list is tracking, the second
  // emails, and the ten missing ones take their defaults.
  auto two = json_parse_hints(R"([[],[{"start":1,"end":2}]])");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->emails.size(), 1u);

  struct Bad {
    const char* text;
    const char* message_part;
  };
  // Each text breaks one rule. 4294967296 is one more than 32 bits hold, carrier names are
  // case-sensitive, and the long array has a 13th element where the record has twelve members.
  const Bad bad[] = {
      {R"({"emails":null})", "invalid type: null"},
      {R"({"urls":[],"urls":[]})", "duplicate field `urls`"},
      {R"({"urls":[{"end":3}]})", "missing field `start`"},
      {R"({"urls":[{"start":-1,"end":3}]})", "invalid value"},
      {R"({"urls":[{"start":0,"end":4294967296}]})", "invalid value"},
      {R"({"urls":[[1]]})", "struct Span with 2 elements"},
      {R"({"tracking":[{"span":{"start":0,"end":18}}]})", "missing field `carrier`"},
      {R"({"tracking":[{"carrier":"UPS","span":[0,1]}]})", "unknown variant `UPS`"},
      {R"({"due":[[0,1],"2024-03-01T10:20:30Z"]})", "struct DueHint with 3 elements"},
      {R"([[],[],[],[],null,null,[],[],[],[],null,null,1])", "trailing characters"},
      {R"("x")", "struct Hints"},
  };
  for (const auto& b : bad) {
    auto r = json_parse_hints(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_NE(r.error().message.find(b.message_part), std::string::npos) << b.text << " -> " << r.error().message;
  }
  // The object form may leave out the repeat, while the pair in the table above is refused. The
  // stamp also reads without milliseconds.
  auto due = json_parse_hints(R"({"due":{"span":[0,1],"at":"2024-03-01T10:20:30Z"}})");
  ASSERT_TRUE(due);
  EXPECT_FALSE(due->due->repeat);
}


// Hints as the detector might find them, a few of each kind at random.
Hints random_hints(std::mt19937& rng) {
  // The standard fixes the output of mt19937 but not that of its distributions, so a plain
  // remainder gives the same cases with every library. `below` must not be 0.
  auto n = [&](unsigned below) { return static_cast<std::uint32_t>(rng() % below); };
  auto span = [&] {
    // Now and then a bound at the top of the range.
    const std::uint32_t start = n(8) == 0 ? 4294967295u : n(100000);
    // Unsigned addition wraps, so 4294967295 + 3 gives 2. Spans that end before they start are
    // wanted here, as both readers must carry them unchanged.
    return Span{start, n(8) == 0 ? 0u : start + n(50)};
  };
  auto spans = [&] {
    std::vector<Span> out(n(3));
    for (auto& sp : out) sp = span();
    return out;
  };
  Hints h;
  for (std::uint32_t i = n(3); i > 0; --i) h.tracking.push_back({static_cast<Carrier>(n(3)), span()});
  h.emails = spans();
  h.addresses = spans();
  h.paths = spans();
  if (n(2)) h.codeBlock = span();
  if (n(2)) h.table = span();
  h.secretLike = spans();
  h.urls = spans();
  h.phones = spans();
  h.colors = spans();
  if (n(2)) h.part = span();
  if (n(2)) {
    h.due = DueHint{span(), Timestamp{std::chrono::milliseconds{static_cast<std::int64_t>(rng() % 4'000'000'000'000)}},
                    std::nullopt};
    // A due hint with a repeat takes the general path, so some of the records cover the fallback.
    if (n(4) == 0) h.due->repeat = Repeat{RepeatUnit::day, 1 + n(5), std::nullopt, std::nullopt};
  }
  return h;
}

// The loader reads the written form on a path of its own; whatever that path
// takes must read exactly as the general reader reads it, and whatever the
// general reader refuses must stay refused.
TEST(HintsJsonTest, WrittenFormReadsAsTheGeneralReaderReadsIt) {
  // The fixed seed makes a failing case come back on the next run.
  std::mt19937 rng(1214);
  const char swaps[] = {'0', '9', '"', ',', '{', '}', '[', ']', ' ', '-', '\\', 'T', ':', 'x', 'n', '1'};
  // An ASSERT inside a lambda leaves only the lambda, so the loop goes on after a mismatch. Errors
  // are compared too, since a refused text must give the general reader's own error.
  auto same = [](const std::string& text) {
    auto fast = json_parse_hints(text);
    auto general = json_parse<Hints>(text);
    ASSERT_EQ(fast.has_value(), general.has_value()) << text;
    if (fast) {
      EXPECT_EQ(*fast, *general) << text;
    } else {
      EXPECT_EQ(fast.error(), general.error()) << text;
    }
  };
  for (int i = 0; i < 2'000; ++i) {
    const Hints h = random_hints(rng);
    const std::string text = hints_to_json(h);
    auto back = json_parse_hints(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, h) << text;
    same(text);
    // The length runs from 0 to one less than the full size, so at least the closing brace is cut
    // off.
    same(text.substr(0, rng() % text.size()));
    std::string changed = text;
    // One to three characters are replaced, perhaps by the same character or twice in one place.
    // The result may still be valid, so the readers are compared instead of expecting a refusal.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) changed[rng() % changed.size()] = swaps[rng() % sizeof swaps];
    same(changed);
  }
  // Near misses of the written form.
  for (const char* text : {
           R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[{"start":01,"end":2}],"phones":[],"colors":[],"part":null,"due":null})",
           R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[{"start":4294967296,"end":2}],"phones":[],"colors":[],"part":null,"due":null})",
           R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":{"span":{"start":1,"end":2},"at":"2024-03-01"10:20:30.456Z","repeat":null}})",
           R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":{"span":{"start":1,"end":2},"at":"2024-02-30T10:20:30.456Z","repeat":null}})",
           R"({"tracking":[{"carrier":"UPS","span":{"start":0,"end":1}}],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":null})",
           R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,"secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":null} )",
       }) {
    // In order: a leading zero, a number past 32 bits, a quote in place of the T, 30 February, a
    // carrier in capitals and a space at the end.
    same(text);
  }
}

}  // namespace
}  // namespace quillory
