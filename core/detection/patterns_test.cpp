#include "core/detection/patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::detect {
namespace {

using patterns::all_patterns, patterns::month_date_text, patterns::repeat_phrase_text;
using patterns::CLOCK_TIME, patterns::CONNECTORS_ONLY, patterns::DEADLINE_LEAD, patterns::DUE_LEAD_WORDS,
      patterns::FEDEX_TRACKING, patterns::HASHTAG, patterns::HEX_COLOR, patterns::KEY_GROUPS,
      patterns::MONTH_DATE, patterns::NANP_PHONE, patterns::PEM_KEY_BEGIN, patterns::REPEAT_PHRASE,
      patterns::UPS_TRACKING, patterns::USPS_TRACKING, patterns::US_ADDRESS, patterns::WEEKDAY;

TEST(PatternsTest, EveryPatternCompilesAndTheAssembledOnesHaveTheirLength) {
  for (const auto& [name, re] : all_patterns()) {
    EXPECT_TRUE(re->ok()) << name << ": " << re->error();
  }
  EXPECT_EQ(month_date_text().size(), 430u);
  EXPECT_EQ(repeat_phrase_text().size(), 291u);
}

struct MatchCase {
  const Regex& (*pattern)();
  const char* name;
  std::string text;
  bool matches;
};

TEST(PatternsTest, MatchTable) {
  const MatchCase cases[] = {
      {HASHTAG, "hashtag at line start", "#Work", true},
      {HASHTAG, "hashtag after space", "see #Work", true},
      {HASHTAG, "hashtag after bracket", "([{#Work", true},
      {HASHTAG, "hashtag after a letter", "a#b", false},
      {HASHTAG, "hashtag on a digit", "#1st", false},
      {HASHTAG, "hashtag after line feed", "x\n#Work", true},
      {HASHTAG, "hashtag unicode", "#Café", true},
      {NANP_PHONE, "exchange starting with 1", "Call 555-123-4567", false},
      {NANP_PHONE, "parenthesised area code", "(212) 555-0199", true},
      {NANP_PHONE, "country code", "+1 212.555.0199", true},
      {HEX_COLOR, "three digits", "#fff", true},
      {HEX_COLOR, "six digits", "#A1B2C3", true},
      {HEX_COLOR, "four digits", "#abcd", false},
      {MONTH_DATE, "month day", "March 5", true},
      {MONTH_DATE, "abbreviation with point", "Mar. 5th", true},
      {MONTH_DATE, "day month", "5 March", true},
      {MONTH_DATE, "the day of month", "the 5th of March", true},
      {MONTH_DATE, "glued month", "Mayday 5", false},
      {US_ADDRESS, "two lines", "123 Main St\nSpringfield, IL 62701", true},
      {US_ADDRESS, "lower case", "9 elm road\nboston ma 02101-1234", true},
      {US_ADDRESS, "one line", "123 Main St, Springfield, IL 62701", false},
      {USPS_TRACKING, "solid", "9400111899223344556677", true},
      {USPS_TRACKING, "grouped", "9400 1118 9922 3344 5566 77", true},
      {USPS_TRACKING, "wrong prefix", "9100111899223344556677", false},
      {UPS_TRACKING, "ups", "1Z999AA10123456784", true},
      {FEDEX_TRACKING, "fedex", "FedEx tracking number: 123456789012", true},
      {CLOCK_TIME, "dotted", "at 9 a.m. sharp", true},
      {CLOCK_TIME, "no meridiem", "at 9", false},
      {CONNECTORS_ONLY, "connectors", " at, @ by ", true},
      {CONNECTORS_ONLY, "other word", " and ", false},
      {DUE_LEAD_WORDS, "no later than", "pay no later than ", true},
      {DEADLINE_LEAD, "by", "finish by ", true},
      {PEM_KEY_BEGIN, "encrypted rsa", "-----BEGIN ENCRYPTED RSA PRIVATE KEY-----", true},
      {PEM_KEY_BEGIN, "public key", "-----BEGIN PUBLIC KEY-----", false},
      {KEY_GROUPS, "five groups of five", "ABCDE-12345-FGHIJ-67890-KLMNO", true},
      {KEY_GROUPS, "three groups of four", "ABCD-1234-EFGH", false},
      {WEEKDAY, "whole word", "on Friday", true},
      {REPEAT_PHRASE, "every other", "every other Tuesday", true},
      {REPEAT_PHRASE, "count", "each 3 weeks", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.pattern().is_match(c.text), c.matches) << c.name << ": " << c.text;
  }
}

TEST(PatternsTest, UnicodeClassesAreUnicodeAware) {
  // \d takes any decimal digit, \s any white space, \b sees letters beyond ASCII.
  EXPECT_TRUE(Regex(R"(^\d+$)").is_match("١٢٣"));
  EXPECT_TRUE(Regex(R"(^a\sb$)").is_match("a\u3000b"));
  EXPECT_FALSE(WEEKDAY().is_match("éfriday"));
  // `$` without (?m) is the very end, never before a final line feed.
  EXPECT_FALSE(Regex("abc$").is_match("abc\n"));
}

TEST(PatternsTest, NamedGroupsReadByName) {
  const std::string text = "due the 5th of March";
  auto m = MONTH_DATE().find(text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text(text, MONTH_DATE().group_index("day_first")), "5");
  EXPECT_EQ(m->text(text, MONTH_DATE().group_index("month_last")), "March");
  EXPECT_FALSE(m->has(MONTH_DATE().group_index("month")));
}

TEST(PatternsTest, PathologicalInputStopsAtItsLimitAsNoMatch) {
  // Nested quantifiers backtrack exponentially on a near miss.
  const Regex evil("^(a+)+$", Limits{100'000, 1'000});
  ASSERT_TRUE(evil.ok());
  EXPECT_FALSE(evil.is_match(std::string(64, 'a') + "b"));
  EXPECT_TRUE(evil.is_match(std::string(64, 'a')));
  // The shipped patterns finish on their worst inputs too.
  std::string street(5000, ' ');
  street = "1" + street + "X";
  EXPECT_FALSE(US_ADDRESS().is_match(street));
}

TEST(PatternsTest, LimitsApplyPerAttemptSoLongTextsStillMatch) {
  const Regex tight("z", Limits{50, 10});
  EXPECT_TRUE(tight.is_match(std::string(1 << 20, 'y') + "z"));
}

TEST(PatternsTest, InvalidUtf8NeverMatchesInsideBadBytes) {
  const std::string text = std::string("\xff\xfe #Tag ") + "\xc3";
  auto all = HASHTAG().find_all(text);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].text(text, 1), "Tag");
}

TEST(PatternsTest, IterationIsLeftmostFirstAndNonOverlapping) {
  const std::string text = "call 212-555-0199 or 212-555-0100";
  auto all = NANP_PHONE().find_all(text);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text(text), "212-555-0199");
  EXPECT_EQ(all[1].text(text), "212-555-0100");
}

}  // namespace
}  // namespace quillory::detect
