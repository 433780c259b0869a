/*
 * Feeds short texts with a fixed now to the detector and checks the due, the kind and the hints.
 * Tables hold the cases that differ only in data, and the `what` text names the failing row. Most
 * tests go through analyze, which passes no code ranges; those about code ranges call
 * detect_analyze directly. The test of detect_for_note sets the process's time zone, since that
 * function asks the system for it.
 */
#include "core/detection/detect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace quillory {
namespace {

using std::chrono::seconds, std::chrono::minutes, std::chrono::hours, std::chrono::sys_days,
      std::chrono::sys_seconds, std::chrono::year, std::chrono::month, std::chrono::day;

// A local "now" at the given offset.
DateTime local_now(int y, unsigned m, unsigned d, int h, int min, seconds offset = seconds{0}) {
  DateTime t;
  t.offset = offset;
  // Taking the offset away turns the local reading into UTC: 10:00 at -5 hours is 15:00 UTC.
  t.utc = sys_seconds{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{min} - offset;
  return t;
}

Timestamp utc(int y, unsigned m, unsigned d, int h, int min) {
  return Timestamp{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{min};
}

std::string cut(const std::string& text, Span s) { return text.substr(s.start, s.end - s.start); }

// Uses the threshold of 400 and no code ranges, so a result of Kind::code here comes from the
// symbol share.
Detection analyze(const std::string& text, const DateTime& now, KindSwitches on = {}) {
  return detect_analyze(text, {}, DetectionOptions{400, on}, now);
}

const DateTime kWednesday = local_now(2025, 3, 5, 10, 0);  // Wednesday 10:00

// With no `at`, the row expects no due, and its span and repeat are not looked at.
struct DueCase {
  const char* what;
  std::string text;
  DateTime now;
  std::optional<Timestamp> at;  // none: no due
  std::string span;
  std::optional<Repeat> repeat;
};

// Rows without a time of day expect 17:00. A date or time already past moves on: March 5 seen on
// March 10 lands in 2026, and "by 5pm" at 18:00 means the next day. Two rival times, or a date
// that does not exist, give no due.
TEST(DetectDueTest, Table) {
  // In "monthly today at 9am", now is 10:00 on March 5, so 09:00 has passed and the due moves one
  // month to April 5, with 5 as the repeat's day. "every weekday" on Saturday March 8 starts on
  // Monday March 10. The span shows which words were used, so a repeat left out of the due is also
  // missing from the span.
  const DueCase cases[] = {
      {"weekday with time", "Dentist Friday at 3pm", kWednesday, utc(2025, 3, 7, 15, 0), "Friday at 3pm", {}},
      {"weekday today before the time", "Dentist Friday at 3pm", local_now(2025, 3, 7, 9, 0), utc(2025, 3, 7, 15, 0),
       "Friday at 3pm", {}},
      {"next weekday said that day", "Review next Friday", local_now(2025, 3, 7, 9, 0), utc(2025, 3, 14, 17, 0),
       "next Friday", {}},
      {"month date passed this year", "Pay rent by March 5", local_now(2025, 3, 10, 9, 0), utc(2026, 3, 5, 17, 0),
       "by March 5", {}},
      {"two times", "Call at 3pm, lunch at 1pm", kWednesday, std::nullopt, "", {}},
      {"weekday repeat on a Saturday", "Standup every weekday at 9am", local_now(2025, 3, 8, 10, 0),
       utc(2025, 3, 10, 9, 0), "every weekday at 9am", Repeat{RepeatUnit::weekday, 1, {}, {}}},
      {"deadline passed today", "Submit by 5pm", local_now(2025, 3, 5, 18, 0), utc(2025, 3, 6, 17, 0), "by 5pm", {}},
      {"deadline still ahead", "Submit by 5pm", kWednesday, utc(2025, 3, 5, 17, 0), "by 5pm", {}},
      {"day that does not exist", "February 30 at 3pm", kWednesday, std::nullopt, "", {}},
      {"ordinal alone blocks deadlines", "on the 5th at 3pm", kWednesday, std::nullopt, "", {}},
      {"tomorrow", "call mom tomorrow", kWednesday, utc(2025, 3, 6, 17, 0), "tomorrow", {}},
      {"every two weeks", "water plants every 2 weeks", kWednesday, utc(2025, 3, 5, 17, 0), "every 2 weeks",
       Repeat{RepeatUnit::week, 2, {}, {}}},
      {"count zero is no repeat", "every 0 days", kWednesday, std::nullopt, "", {}},
      {"count too large is no repeat", "every 100 days", kWednesday, std::nullopt, "", {}},
      {"month date with repeat", "pay rent monthly on March 1", kWednesday, utc(2026, 3, 1, 17, 0),
       "monthly on March 1", Repeat{RepeatUnit::month, 1, {}, 1}},
      {"past repeat moves past now", "pay rent monthly today at 9am", kWednesday, utc(2025, 4, 5, 9, 0),
       "monthly today at 9am", Repeat{RepeatUnit::month, 1, {}, 5}},
      {"minutes out of range", "meet Friday at 3:75pm", kWednesday, std::nullopt, "", {}},
      {"repeat joined to a deadline", "call by 3pm every day", kWednesday, utc(2025, 3, 5, 15, 0),
       "by 3pm every day", Repeat{RepeatUnit::day, 1, {}, {}}},
      {"repeat with a deadline later in its clause", "every day at work meet at 4pm", kWednesday,
       utc(2025, 3, 5, 16, 0), "every day at work meet at 4pm", Repeat{RepeatUnit::day, 1, {}, {}}},
      {"repeat and deadline in two clauses", "every day, call by 3pm", kWednesday, utc(2025, 3, 5, 15, 0),
       "by 3pm", {}},
      {"repeat in another clause is dropped", "gym every day. Dentist Friday", kWednesday,
       utc(2025, 3, 7, 17, 0), "Friday", {}},
  };
  for (const auto& c : cases) {
    const Detection d = analyze(c.text, c.now);
    if (!c.at) {
      EXPECT_FALSE(d.hints.due) << c.what;
      continue;
    }
    ASSERT_TRUE(d.hints.due) << c.what;
    // Compared as formatted stamps, so a mismatch prints two readable times.
    EXPECT_EQ(time_format_stamp(d.hints.due->at), time_format_stamp(*c.at)) << c.what;
    EXPECT_EQ(cut(c.text, d.hints.due->span), c.span) << c.what;
    EXPECT_EQ(d.hints.due->repeat, c.repeat) << c.what;
  }
}

TEST(DetectDueTest, NowsOffsetGivesTheInstant) {
  // 15:00 at five hours behind UTC is 20:00 UTC.
  const DateTime now = local_now(2025, 3, 5, 10, 0, hours{-5});
  const Detection d = analyze("Dentist Friday at 3pm", now);
  ASSERT_TRUE(d.hints.due);
  EXPECT_EQ(d.hints.due->at, utc(2025, 3, 7, 20, 0));
}

TEST(DetectDueTest, CodeRangesHideTimesAndDates) {
  const std::string text = "Friday at 3pm\nrun at 5pm";
  // "Friday at 3pm" takes 13 bytes and the line break one, so byte 14 is the start of "run at
  // 5pm".
  const std::vector<Span> code = {Span{14, static_cast<std::uint32_t>(text.size())}};
  const Detection d = detect_analyze(text, code, DetectionOptions{}, kWednesday);
  ASSERT_TRUE(d.hints.due);  // the 5pm in code does not make the due ambiguous
  EXPECT_EQ(d.kind, Kind::code);
}

TEST(DetectForNoteTest, SkippedLocalHourDropsTheDue) {
  const char* old = std::getenv("TZ");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old ? old : "";
  setenv("TZ", "America/New_York", 1);
  // Makes the C library read the changed TZ.
  tzset();
  // 2025-03-09 02:30 does not exist in New York.
  const DateTime now = local_now(2025, 3, 8, 10, 0, hours{-5});
  EXPECT_FALSE(detect_for_note("Sunday at 2:30am", {}, DetectionOptions{}, now).hints.due);
  // One hour later the wall time exists, so the due is kept. The clocks have already moved
  // forward, so the zone is four hours behind UTC and not the five of now's offset: 03:30 becomes
  // 07:30 UTC, where now's offset would give 08:30.
  const Detection ok = detect_for_note("Sunday at 3:30am", {}, DetectionOptions{}, now);
  ASSERT_TRUE(ok.hints.due);
  EXPECT_EQ(ok.hints.due->at, utc(2025, 3, 9, 7, 30));  // 03:30 EDT
  // Here old only tells whether TZ was set at all; the value itself comes from the saved copy.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// One row of the kind table, run with all switches on.
struct KindCase {
  const char* what;
  std::string text;
  Kind kind;
};

TEST(DetectKindTest, Table) {
  // "Write a poem " has 13 characters, so 147 more reach the 160 a prompt needs and 146 stop one
  // short. "ask claude" fails the same length test. The "symbols" row has no letter or digit, a
  // share of 1.0, while the checkbox row stays a to-do because its boxes are taken out before the
  // share is measured.
  const KindCase cases[] = {
      {"plain", "just a thought", Kind::note},
      {"checkbox", "- [ ] milk\n- [x] eggs", Kind::todo},
      {"todo word", "TODO call the bank", Kind::todo},
      {"before deadline", "finish it before friday", Kind::todo},
      {"link", "see https://example.com", Kind::link},
      {"tracking number alone", "1Z999AA10123456784", Kind::link},
      {"phone", "call (212) 555-0199", Kind::phone},
      {"colour", "brand #A1B2C3", Kind::color},
      {"avery label", "print on Avery 5160", Kind::part},
      {"part word", "model: XR-200 speaker", Kind::part},
      {"symbols", "{}[]();=>{}", Kind::code},
      {"prompt at 160", "Write a poem " + std::string(147, 'x'), Kind::prompt},
      {"prompt at 159", "Write a poem " + std::string(146, 'x'), Kind::note},
      {"long at 400", std::string(400, 'a'), Kind::long_},
      {"long at 399", std::string(399, 'a'), Kind::note},
      {"claude word needs length", "ask claude", Kind::note},
  };
  for (const auto& c : cases) EXPECT_EQ(analyze(c.text, kWednesday).kind, c.kind) << c.what;
}

TEST(DetectKindTest, SwitchesLetLaterKindsThrough) {
  KindSwitches no_code;
  no_code.code = false;
  // 15 of the 23 non-blank characters are symbols, about 0.65, so code wins over the link until
  // its switch is off.
  const std::string text = "{}[]();=>{} https://x.io";
  EXPECT_EQ(analyze(text, kWednesday).kind, Kind::code);
  EXPECT_EQ(analyze(text, kWednesday, no_code).kind, Kind::link);
  // Plain words become code through the range alone; their symbol share is 0.
  const std::vector<Span> code = {Span{0, 3}};
  EXPECT_EQ(detect_analyze("abc def", code, DetectionOptions{}, kWednesday).kind, Kind::code);
  // With every switch off, note is the one kind left, even though the text holds a link.
  KindSwitches none{false, false, false, false, false, false, false, false, false};
  EXPECT_EQ(analyze("see https://example.com", kWednesday, none).kind, Kind::note);
}

TEST(DetectHintsTest, TrackingSecretsAndPaths) {
  const std::string ups = "1Z999AA10123456784";
  Detection d = analyze(ups, kWednesday);
  ASSERT_EQ(d.hints.tracking.size(), 1u);
  EXPECT_EQ(d.hints.tracking[0].carrier, Carrier::ups);

  // The same number after a keyword is secret-like, so not a tracking number.
  d = analyze("token 1Z999AA10123456784", kWednesday);
  EXPECT_TRUE(d.hints.tracking.empty());
  EXPECT_EQ(d.hints.secretLike.size(), 1u);

  // The span must hold the digits alone, without the words before them or the comma after.
  const std::string fedex = "FedEx tracking number: 123456789012, thanks";
  d = analyze(fedex, kWednesday);
  ASSERT_EQ(d.hints.tracking.size(), 1u);
  EXPECT_EQ(d.hints.tracking[0].carrier, Carrier::fedEx);
  EXPECT_EQ(cut(fedex, d.hints.tracking[0].span), "123456789012");
  // The number is looked for close to its "fedex" only: far blanks make no hint.
  EXPECT_TRUE(analyze("fedex" + std::string(300, ' ') + "123456789012", kWednesday).hints.tracking.empty());

  // Five lines, three of them paths. "\\server\share" stops at the share, "\\.\pipe\name" has a
  // first piece that starts with a dot, and the quoted path is expected without its quotes.
  const std::string paths =
      "C:\\Users\\ann\\notes.txt\n\\\\server\\share\n\\\\server\\share\\file.txt\n\\\\.\\pipe\\name\n\"D:\\x y\\z\"";
  d = analyze(paths, kWednesday);
  std::vector<std::string> found;
  for (const Span& s : d.hints.paths) found.push_back(cut(paths, s));
  EXPECT_EQ(found, (std::vector<std::string>{"C:\\Users\\ann\\notes.txt", "\\\\server\\share\\file.txt", "D:\\x y\\z"}));
}

TEST(DetectHintsTest, WholeTextShapes) {
  // The blanks around the JSON are trimmed before parsing, so the span starts at the brace and
  // leaves out the final line break.
  const std::string json = "  {\"a\": [1, 2]}\n";
  Detection d = analyze(json, kWednesday);
  ASSERT_TRUE(d.hints.codeBlock);
  EXPECT_EQ(cut(json, *d.hints.codeBlock), "{\"a\": [1, 2]}");

  // Each line has one tab. The last line's first cell is empty, which is allowed because "eggs"
  // fills the other.
  const std::string table = "name\tqty\nmilk\t2\n\teggs";
  d = analyze(table, kWednesday);
  ASSERT_TRUE(d.hints.table);
  EXPECT_FALSE(analyze("a\tb\nc", kWednesday).hints.table);
  EXPECT_FALSE(analyze("a\tb\nc\t", kWednesday).hints.table);  // the trailing tab is trimmed away

  // Hints of different types are collected side by side; finding one does not end the search for
  // the others.
  const std::string mixed = "mail ann@example.com or call 212-555-0199, colour #fff";
  d = analyze(mixed, kWednesday);
  ASSERT_EQ(d.hints.emails.size(), 1u);
  EXPECT_EQ(cut(mixed, d.hints.emails[0]), "ann@example.com");
  ASSERT_EQ(d.hints.phones.size(), 1u);
  ASSERT_EQ(d.hints.colors.size(), 1u);
}

TEST(DetectHelpersTest, SymbolRatioAndVaultKeywords) {
  EXPECT_DOUBLE_EQ(symbol_ratio(""), 0.0);
  // The space is not counted, so two braces among four characters give 0.5.
  EXPECT_DOUBLE_EQ(symbol_ratio("ab {}"), 0.5);
  // Accented letters count as letters, so text in another language does not look like code.
  EXPECT_DOUBLE_EQ(symbol_ratio("żółw"), 0.0);
  EXPECT_TRUE(vault_label_keyword("api", "key"));
  EXPECT_FALSE(vault_label_keyword("api", "token"));
  EXPECT_TRUE(vault_label_keyword("passcode", ""));
  // The comparison is case-sensitive; lower-casing is left to the caller.
  EXPECT_FALSE(vault_label_keyword("Password", ""));
}

}  // namespace
}  // namespace quillory
