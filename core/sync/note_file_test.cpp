// The note file: byte-exact round trips, the refusals that fail a whole file,
// and the field-by-field leniency of everything else.
#include "core/sync/note_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/json/json_writer.h"

namespace quillory {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Ids keep their case and sort by byte, so this upper-case id comes before kDev2: "H" is less than
// "h". The order of the "vv" members in the rich file depends on that.
const std::string kDev1 = "01HV0000000000000000000001";
const std::string kDev2 = "01hv0000000000000000000002";  // lower case stays lower case
const std::string kNote = "01hvabcdefghjkmnpqrstvwxyz";
const std::string kS1 = R"({"device":"01HV0000000000000000000001","hlc":"2025-03-01T09:15:02.417Z"})";
// One millisecond later than kS1, so the two have a fixed order wherever stamps are sorted, as in
// "held". Both texts list their members in byte order and without spaces, which lets them be
// pasted into an expected file as they are.
const std::string kS2 = R"({"device":"01hv0000000000000000000002","hlc":"2025-03-01T09:15:02.418Z"})";

// Holds the five members a sealed body needs plus "v2", which the reader does not know and must
// carry along. The numbers in "v2" are written in several forms because a round trip has to give
// back the same digits and exponents, not just equal values.
const std::string kSealed = R"({"ct":"AAECAwQFBgcICQoLDA0ODxA=","keyId":"k1","labelCt":"/////////////////////w==",)"
                            R"("labelNonce":"AQEBAQEBAQEBAQEB","nonce":"AAAAAAAAAAAAAAAA",)"
                            R"("v2":{"b":[1,-2,0.5,1e+16,1e-6]}})";

// Every member the writer knows, members it does not know at the top level,
// inside field versions and inside the sealed record, numbers in every form.
const std::string kRichFile =
    R"({"aaa":"first","author":"01HV0000000000000000000001",)"
    R"("body":{"sealed":)" + kSealed + R"(,"stamp":)" + kS1 + R"(,"x-body":true},)"
    R"("color":{"later":[1.0,-0.0],"stamp":)" + kS2 + R"(,"value":"pink"},)"
    R"("conflictOf":"01HV0000000000000000000009","createdAt":"2025-01-02T03:04:05.006Z",)"
    R"("dates":{"checkedAt":null,"dueAt":"2025-03-05T08:00:00.000Z",)"
    R"("repeat":{"dayOfMonth":null,"every":2,"unit":"week","weekday":"friday"},"stamp":)" + kS1 + "},"
    R"("fmt":1,"held":[)" + kS1 + "," + kS2 + R"(],"id":"01hvabcdefghjkmnpqrstvwxyz",)"
    R"("kind":{"stamp":)" + kS1 + R"(,"value":"long"},)"
    R"("lifecycle":{"archivedAt":"2025-03-02T00:00:00.000Z","deletedAt":null,"stamp":)" + kS1 +
    R"(,"tombstone":false},"origin":"claude",)"
    R"("pin":{"pinned":true,"sort":-1.5,"stamp":)" + kS1 + "},"
    R"("showMore":{"value":true},)"
    R"("stack":{"stamp":)" + kS1 + R"(,"value":"01HV0000000000000000000007"},)"
    "\"tags\":{\"stamp\":" + kS2 + ",\"value\":[\" spaced \",\"a\\\"b\\\\c\\u0001\",\"\u00e9t\u00e9\"]},"
    R"("vv":{"01HV0000000000000000000001":"2025-03-01T09:15:02.417Z","01hv0000000000000000000002":)"
    R"("2025-03-01T09:15:02.418Z"},"zzz":{"a":null,"b":[true,{"c":"d"}],"n":18446744073709551615}})";

// What a file with only an id and an author writes: every field at its default.
const std::string kBareFile =
    R"({"author":"01HV0000000000000000000001","body":{},"color":{"value":null},"conflictOf":null,)"
    R"("createdAt":null,"dates":{"checkedAt":null,"dueAt":null,"repeat":null},"fmt":1,)"
    R"("id":"01hvabcdefghjkmnpqrstvwxyz","kind":{"value":null},)"
    R"("lifecycle":{"archivedAt":null,"deletedAt":null,"tombstone":false},"pin":{"pinned":false,"sort":0.0},)"
    R"("showMore":{"value":false},"stack":{"value":""},"tags":{"value":[]},"vv":{}})";

// Counts from midnight UTC on 1 March 2025, the day of both stamps above: at(9h + 15min + 2s +
// 417ms) is the time in kS1.
Timestamp at(std::chrono::milliseconds since) {
  return Timestamp{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}} + since;
}

// Bytes are compared first, then single fields, then whole structs. The field checks are needed
// because equal bytes alone would also result if a known member were wrongly treated as unknown
// and simply passed through in `other`.
TEST(NoteFileText, WrittenTextReadsAndWritesBackByteForByte) {
  auto file = sync_note_file_parse(kRichFile);
  ASSERT_TRUE(file) << file.error().display();
  // Equality holds only because the rich file is already in the writer's own form: compact,
  // members in byte order, times with three decimals and Z, and "held" sorted. A change to any of
  // these in the writer shows up here.
  EXPECT_EQ(sync_note_file_write(*file), kRichFile);

  EXPECT_EQ(file->id, kNote);
  EXPECT_EQ(file->author, kDev1);
  EXPECT_TRUE(file->from_claude);
  EXPECT_EQ(file->conflict_of, "01HV0000000000000000000009");
  const auto* sealed = std::get_if<SealedBody>(&file->body.value);
  ASSERT_NE(sealed, nullptr);
  EXPECT_EQ(sealed->key_id, "k1");
  // The ciphertext is one byte above the minimum of 16; the label's below has exactly 16 bytes.
  EXPECT_EQ(sealed->ciphertext.size(), 17U);
  EXPECT_EQ(sealed->label_ct, std::vector<std::uint8_t>(16, 0xff));
  // Only "v2" is left once the five known members are taken out of the sealed object.
  EXPECT_EQ(sealed->kept.size(), 1U);
  EXPECT_EQ(file->body.stamp, (Stamp{at(9h + 15min + 2s + 417ms), kDev1}));
  EXPECT_EQ(file->body.other.count("x-body"), 1U);
  EXPECT_EQ(file->pin.value, (PinState{true, -1.5}));
  EXPECT_EQ(file->kind.value, Kind::long_);
  // Tags come back untrimmed and with their escapes resolved: the quote, the backslash, the
  // control character and the accented letters must all survive both directions.
  EXPECT_EQ(file->tags.value, (std::vector<std::string>{" spaced ", "a\"b\\c\x01", "\u00e9t\u00e9"}));
  EXPECT_EQ(file->dates.value.repeat, (Repeat{RepeatUnit::week, 2, DayOfWeek::friday, std::nullopt}));
  // The rich file gives "showMore" a value but no stamp. A field version may lack its stamp and
  // still carry its value.
  EXPECT_FALSE(file->show_more.stamp);
  EXPECT_EQ(file->held.size(), 2U);
  EXPECT_EQ(file->vv.size(), 2U);
  EXPECT_EQ(file->other.size(), 2U);  // "aaa" and "zzz"

  auto again = sync_note_file_parse(sync_note_file_write(*file));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *file);
}

// Fixes which empty members are written and which are left out: "createdAt" and "conflictOf"
// appear as null, while "origin" and "held" do not appear at all. Field versions without a stamp
// have no "stamp" member. Reading that text must give the same struct, so null and missing have to
// lead back to the defaults.
TEST(NoteFileText, BareFileWritesEveryDefaultAndReadsAsTheAbsentVersions) {
  NoteFile bare;
  bare.id = kNote;
  bare.author = kDev1;
  EXPECT_EQ(sync_note_file_write(bare), kBareFile);
  auto read = sync_note_file_parse(kBareFile);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bare);
}

// Each row spoils one thing in a file that otherwise reads, so the error can come from that change
// alone.
TEST(NoteFileText, OnlyTheEnvelopeIdAndAuthorFailAFile) {
  const json bare = json::parse(kBareFile);
  // Works on a copy of the bare object, so one row cannot affect the next. The value goes in as
  // JSON and keeps its type: 1.0 reaches the parser as a float and "1" as a string, which are
  // different cases from the integer 1.
  const auto with = [&bare](const char* key, const json& value) {
    json object = bare;
    object[key] = value;
    return object.dump();
  };
  const auto without = [&bare](const char* key) {
    json object = bare;
    object.erase(key);
    return object.dump();
  };
  struct Case {
    std::string text;
    ErrorCode code;
  };
  // An id needs 26 characters from the ULID alphabet, so the rows try 25, 27, a letter outside it
  // and a number. For "fmt" just the integer 1 reads: 2 is too new, while 0, 1.0, "1" and a
  // missing member are invalid input. The rows with brackets and a trailing comma check that the
  // text must be one object and nothing more.
  const Case cases[] = {
      {without("author"), ErrorCode::invalid_input},
      {without("id"), ErrorCode::invalid_input},
      {with("id", "01hvabcdefghjkmnpqrstvwxy"), ErrorCode::invalid_input},    // 25 characters
      {with("id", "01hvabcdefghjkmnpqrstvwxyu"), ErrorCode::invalid_input},   // the letter U
      {with("author", "01HV00000000000000000000001"), ErrorCode::invalid_input},  // 27 characters
      {with("author", 1), ErrorCode::invalid_input},
      {with("fmt", 2), ErrorCode::sync_too_new},
      {with("fmt", 1.0), ErrorCode::invalid_input},
      {with("fmt", 0), ErrorCode::invalid_input},
      {with("fmt", "1"), ErrorCode::invalid_input},
      {without("fmt"), ErrorCode::invalid_input},
      {"[" + kBareFile + "]", ErrorCode::invalid_input},
      {kBareFile + ",", ErrorCode::invalid_input},
      {R"({"fmt":2})", ErrorCode::sync_too_new},  // the envelope is judged first
  };
  for (const Case& c : cases) {
    auto read = sync_note_file_parse(c.text);
    // Asserted, not expected, because error() is read in the next lines and needs a result that
    // failed.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().code(), c.code) << c.text;
    if (c.code == ErrorCode::invalid_input) {
      EXPECT_EQ(read.error().detail(), "not a Quillory sync file");
    }
  }
}

// The member `key` as it is written back after the bare file, with `input` in
// its place, was read; "absent" when it is not written at all.
std::string written_back(const std::string& key, const std::string& input) {
  // The key may replace a member of the bare file, such as "pin", or add one it lacks, such as
  // "held" or "zzz". The rest of the file stays valid, so a change in the output comes from this
  // member.
  json object = json::parse(kBareFile);
  object[key] = json::parse(input);
  auto read = sync_note_file_parse(object.dump());
  // A refusal is returned as text, so it differs from every expected output and the failure
  // message shows the reason.
  if (!read) return "refused: " + read.error().display();
  const json out = json::parse(sync_note_file_write(*read));
  const auto it = out.find(key);
  // The written file has been parsed again, so the result has its members in sorted order whatever
  // order the writer used. The byte order of the file itself is checked by the round-trip test.
  return it == out.end() ? "absent" : json_write_value(*it);
}

// `members` is raw JSON text without the outer braces. When it is empty the comma is left out as
// well, so stamped(kS1, "") gives an object with nothing but its stamp.
std::string stamped(const std::string& stamp, const std::string& members) {
  return "{" + members + (members.empty() ? "" : ",") + "\"stamp\":" + stamp + "}";
}

// Gives one member at a time a good, odd or bad value and compares what is written back. A dropped
// field shows its default and no stamp, which sets it apart from a field that was read and happens
// to hold the default.
TEST(NoteFileText, ReadsEachFieldLeniently) {
  // Device and time are those of kS1; just the padding of 200 characters differs. The row using it
  // expects the stamp to be dropped, while a later row with the short extra member "note" keeps
  // its stamp and loses the extra.
  const std::string long_stamp = R"({"device":"01HV0000000000000000000001","hlc":"2025-03-01T09:15:02.417Z",)"
                                 R"("pad":")" + std::string(200, 'x') + "\"}";
  // Exactly 1,048,576 characters still read as a body. The row that adds one more "h" expects no
  // body at all, not a shortened one.
  const std::string html_max(1'048'576, 'h');
  // Twenty base64 characters make 15 bytes of ciphertext, one fewer than the 16 required, so the
  // whole body becomes absent.
  const std::string sealed_short_ct = R"({"ct":"AAAAAAAAAAAAAAAAAAAA","keyId":"k","labelCt":"AAAAAAAAAAAAAAAAAAAAAA==",)"
                                      R"("labelNonce":"AAAAAAAAAAAAAAAA","nonce":"AAAAAAAAAAAAAAAA"})";
  // The other four members are well formed, so this shows that a sealed body without its label
  // nonce is dropped whole.
  const std::string sealed_no_label_nonce = R"({"ct":"AAAAAAAAAAAAAAAAAAAAAA==","keyId":"k",)"
                                            R"("labelCt":"AAAAAAAAAAAAAAAAAAAAAA==","nonce":"AAAAAAAAAAAAAAAA"})";
  const std::string sealed_empty_key = R"({"ct":"AAAAAAAAAAAAAAAAAAAAAA==","keyId":"","labelCt":"AAAAAAAAAAAAAAAAAAAAAA==",)"
                                       R"("labelNonce":"AAAAAAAAAAAAAAAA","nonce":"AAAAAAAAAAAAAAAA"})";
  // Builds 40 stamps in ascending order and, beside them, the list expected after the limit of 32
  // has cut the oldest.
  std::string forty_held = "[";
  std::string newest_32 = "[";
  for (int i = 1; i <= 40; ++i) {
    char digits[4];
    // Two digits for every number keep the device id at 26 characters and the milliseconds at
    // three digits: 7 gives a device ending in 07 and a time ending in .007Z.
    std::snprintf(digits, sizeof digits, "%02d", i);
    const std::string two = digits;
    const std::string s = R"({"device":"01HV00000000000000000000)" + two + R"(","hlc":"2025-03-01T00:00:00.0)" + two + R"(Z"})";
    forty_held += (i > 1 ? "," : "") + s;
    // Skips 1 to 8, so 9 to 40 remain, which makes 32. The first stamp added is number 9, hence
    // the comma starts after it.
    if (i > 8) newest_32 += (i > 9 ? "," : "") + s;
  }
  forty_held += "]";
  newest_32 += "]";

  struct Case {
    std::string key;
    std::string input;
    std::string output;
  };
  // A bad value and a missing one can differ: the color "grey" loses its stamp, while a color with
  // no value keeps it and means none. Times are turned to UTC and cut, not rounded, to
  // milliseconds: 10:15:02.4179+01:00 becomes 09:15:02.417Z. At the upper edge, 23:30 on 31
  // December 9999 at -01:00 is already 00:30 in the year 10000 and reads as no time.
  const Case cases[] = {
      // body: exactly one of html, sealed and withdrawn (true), or none.
      {"body", stamped(kS1, R"("html":"<p>a</p>","withdrawn":true)"), "{}"},
      {"body", stamped(kS1, R"("withdrawn":false)"), "{}"},
      {"body", stamped(kS1, R"("withdrawn":true)"), R"({"stamp":)" + kS1 + R"(,"withdrawn":true})"},
      {"body", R"({"html":null})", "{}"},
      {"body", R"({"html":")" + html_max + "\"}", R"({"html":")" + html_max + "\"}"},
      {"body", R"({"html":")" + html_max + "h\"}", "{}"},
      {"body", R"({"sealed":)" + sealed_short_ct + "}", "{}"},
      {"body", R"({"sealed":)" + sealed_no_label_nonce + "}", "{}"},
      {"body", R"({"sealed":)" + sealed_empty_key + "}", "{}"},
      {"body", R"("<p>a</p>")", "{}"},
      // stack: a ULID value, kept in its case.
      {"stack", stamped(kS1, R"("value":"not-a-ulid")"), R"({"value":""})"},
      {"stack", stamped(kS1, R"("value":"../stacks")"), R"({"value":""})"},
      {"stack", stamped(kS1, R"("value":7)"), R"({"value":""})"},
      {"stack", R"({"value":"01hv0000000000000000000007"})", R"({"value":"01hv0000000000000000000007"})"},
      // pin: sort is a float whatever its form; both members default when missing.
      {"pin", stamped(kS1, R"("sort":3)"), R"({"pinned":false,"sort":3.0,"stamp":)" + kS1 + "}"},
      {"pin", R"({"pinned":true})", R"({"pinned":true,"sort":0.0})"},
      {"pin", stamped(kS1, R"("pinned":"yes")"), R"({"pinned":false,"sort":0.0})"},
      {"pin", R"({"sort":"1"})", R"({"pinned":false,"sort":0.0})"},
      // color and kind: a missing or null value is a present version meaning none.
      {"color", stamped(kS1, R"("value":"grey")"), R"({"value":null})"},
      {"color", stamped(kS1, ""), R"({"stamp":)" + kS1 + R"(,"value":null})"},
      {"color", R"({"value":"teal","later":[1.0]})", R"({"later":[1.0],"value":"teal"})"},
      {"kind", stamped(kS1, R"("value":null)"), R"({"stamp":)" + kS1 + R"(,"value":null})"},
      {"kind", stamped(kS1, R"("value":"banana")"), R"({"value":null})"},
      // tags: untrimmed, but a blank tag (Unicode white space too) drops the field.
      {"tags", stamped(kS1, R"("value":[" work "])"), R"({"stamp":)" + kS1 + R"(,"value":[" work "]})"},
      {"tags", stamped(kS1, R"("value":["work","   "])"), R"({"value":[]})"},
      {"tags", "{\"value\":[\"\u00a0\u2003\"]}", R"({"value":[]})"},
      {"tags", R"({"value":["a",1]})", R"({"value":[]})"},
      {"tags", stamped(kS1, ""), R"({"value":[]})"},
      // lifecycle and dates: times to UTC milliseconds; one bad member drops the field.
      {"lifecycle", R"({"deletedAt":"2025-03-01T10:15:02.4179+01:00","tombstone":true})",
       R"({"archivedAt":null,"deletedAt":"2025-03-01T09:15:02.417Z","tombstone":true})"},
      {"lifecycle", stamped(kS1, R"("archivedAt":12)"), R"({"archivedAt":null,"deletedAt":null,"tombstone":false})"},
      {"lifecycle", R"({"tombstone":"true"})", R"({"archivedAt":null,"deletedAt":null,"tombstone":false})"},
      {"dates", stamped(kS1, R"("dueAt":"2025-03-05T08:00:00Z","repeat":{"unit":"day","every":100})"),
       R"({"checkedAt":null,"dueAt":null,"repeat":null})"},
      {"dates", R"({"dueAt":"2025-03-05T08:00:00Z","repeat":{"unit":"month","every":1,"dayOfMonth":0}})",
       R"({"checkedAt":null,"dueAt":null,"repeat":null})"},
      {"dates", R"({"dueAt":"2025-03-05T08:00:00Z","repeat":{"unit":"month","every":99,"dayOfMonth":31}})",
       R"({"checkedAt":null,"dueAt":"2025-03-05T08:00:00.000Z",)"
       R"("repeat":{"dayOfMonth":31,"every":99,"unit":"month","weekday":null}})"},
      {"dates", R"({"checkedAt":"yesterday"})", R"({"checkedAt":null,"dueAt":null,"repeat":null})"},
      // showMore: a bool value is required.
      {"showMore", stamped(kS1, ""), R"({"value":false})"},
      {"showMore", "true", R"({"value":false})"},
      // Stamps: an unreadable one is dropped, the value still read.
      {"showMore", stamped(long_stamp, R"("value":true)"), R"({"value":true})"},
      {"showMore", stamped(R"({"device":"01HV000000000000000000001","hlc":"2025-03-01T00:00:00Z"})", R"("value":true)"),
       R"({"value":true})"},
      {"showMore", stamped(R"({"device":"01HV000000000000000000000I","hlc":"2025-03-01T00:00:00Z"})", R"("value":true)"),
       R"({"value":true})"},
      {"showMore", stamped("null", R"("value":true)"), R"({"value":true})"},
      {"showMore",
       stamped(R"({"device":"01HV0000000000000000000001","hlc":"2025-03-01T10:15:02.4179+01:00","note":"x"})",
               R"("value":true)"),
       R"({"stamp":)" + kS1 + R"(,"value":true})"},
      // Top-level members.
      {"createdAt", "12", "null"},
      {"createdAt", R"("2025-03-01T10:15:02.4179+01:00")", R"("2025-03-01T09:15:02.417Z")"},
      {"origin", R"("Claude")", "absent"},
      {"origin", R"("claude")", R"("claude")"},
      {"conflictOf", R"("01HV000000000000000000000U")", "null"},
      {"conflictOf", R"("../../etc/passwd")", "null"},
      {"conflictOf", "7", "null"},
      {"vv", R"({"01HV0000000000000000000001":"2025-03-01T00:00:00Z","bad":"2025-03-01T00:00:00Z",)"
             R"("01HV0000000000000000000002":5})",
       R"({"01HV0000000000000000000001":"2025-03-01T00:00:00.000Z"})"},
      {"vv", "[]", "{}"},
      {"held", "[" + kS2 + ",3," + kS1 + R"(,{"hlc":"x"},)" + kS2 + "]", "[" + kS1 + "," + kS2 + "]"},
      {"held", forty_held, newest_32},
      {"held", "[]", "absent"},
      {"held", "{}", "absent"},
      {"zzz", R"({"b":1,"a":[2.50,1E2]})", R"({"a":[2.5,100.0],"b":1})"},
      // Times whose UTC falls outside the years 0000 to 9999 read as unreadable
      // ones; the edges themselves still read.
      {"createdAt", R"("0000-01-01T00:30:00+01:00")", "null"},
      {"createdAt", R"("9999-12-31T23:30:00-01:00")", "null"},
      {"createdAt", R"("0000-01-01T00:30:00+00:30")", R"("0000-01-01T00:00:00.000Z")"},
      {"dates", stamped(kS1, R"("dueAt":"0000-01-01T00:30:00+01:00")"), R"({"checkedAt":null,"dueAt":null,"repeat":null})"},
      {"lifecycle", R"({"deletedAt":"9999-12-31T23:30:00-01:00","tombstone":true})",
       R"({"archivedAt":null,"deletedAt":null,"tombstone":false})"},
      {"showMore", stamped(R"({"device":"01HV0000000000000000000001","hlc":"0000-01-01T00:30:00+01:00"})", R"("value":true)"),
       R"({"value":true})"},
      {"showMore",
       stamped(R"({"device":"01HV0000000000000000000001","hlc":"0000-01-01T00:30:00+01:00","note":"x"})",
               R"("value":true)"),
       R"({"value":true})"},
      {"vv", R"({"01HV0000000000000000000001":"9999-12-31T23:30:00-01:00","01HV0000000000000000000002":"9999-12-31T23:59:59.999Z"})",
       R"({"01HV0000000000000000000002":"9999-12-31T23:59:59.999Z"})"},
      {"held", R"([{"device":"01HV0000000000000000000001","hlc":"0000-01-01T00:30:00+01:00"}])", "absent"},
  };
  for (const Case& c : cases) {
    // Expected, not asserted, so that one failing row does not hide the others. The input is cut
    // to 200 characters because the longest html rows would put over a million into the message.
    EXPECT_EQ(written_back(c.key, c.input), c.output) << c.key << ": " << c.input.substr(0, 200);
  }
}

}  // namespace
}  // namespace quillory
