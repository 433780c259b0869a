// The OwnFile record's JSON form: what reads, what it writes back, and what
// is refused with which reader error.
#include "core/sync/own_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillory {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr std::string_view kDevA = "01HAAAAAAAAAAAAAAAAAAAAAAA";
constexpr std::string_view kDevB = "01HBBBBBBBBBBBBBBBBBBBBBBB";

Timestamp own_at(std::chrono::milliseconds since_2024) {
  return Timestamp{std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}} + since_2024;
}

// The written-back text of what `text` reads as, or "error: " and the reader's message.
std::string read_and_write_back(std::string_view text) {
  auto file = json_parse_own_file(text);
  if (!file) return "error: " + file.error().detail();
  return own_file_write_json(*file);
}

TEST(OwnFileJson, ReadsAndWritesBackOrRefusesNamingTheFault) {
  struct Case {
    std::string_view text;
    std::string_view outcome;  // the text written back, or the start of "error: ..."
  };
  const Case cases[] = {
      // Defaults: plain is the one flag that is true when missing.
      {R"({"seq":0,"vv":{}})", R"({"seq":0,"vv":{},"plain":true})"},
      {R"({"seq":1,"vv":{},"plain":false,"superseded":false})", R"({"seq":1,"vv":{},"plain":false})"},
      {R"({"seq":1,"vv":{},"purgedAt":null})", R"({"seq":1,"vv":{},"plain":true})"},
      // Any member order reads; the writer puts every key in its place.
      {R"({"oldKey":true,"gone":true,"plain":false,"superseded":true,"purgedAt":"2024-03-01T10:20:30.456Z",)"
       R"("vv":{"01HB":"2024-03-01T00:00:00Z","01HA":"2024-03-01T11:20:30.4569+01:00"},"seq":9})",
       R"({"seq":9,"vv":{"01HA":"2024-03-01T10:20:30.456Z","01HB":"2024-03-01T00:00:00.000Z"},)"
       R"("purgedAt":"2024-03-01T10:20:30.456Z","superseded":true,"plain":false,"gone":true,"oldKey":true})"},
      // A device named twice inside vv keeps the later time; unknown keys are skipped whatever they hold.
      {R"({"seq":2,"vv":{"d":"2024-03-01T00:00:00Z","d":"2024-03-02T00:00:00Z"}})",
       R"({"seq":2,"vv":{"d":"2024-03-02T00:00:00.000Z"},"plain":true})"},
      {R"({"seq":1,"extra":{"deep":[[[null]]],"x":"y"},"vv":{},"more":7})", R"({"seq":1,"vv":{},"plain":true})"},
      {"{\"seq\":18446744073709551615,\"vv\":{}} \t\n\r", R"({"seq":18446744073709551615,"vv":{},"plain":true})"},
      // Array form: seq and vv required, the rest defaulted, purgedAt may be null.
      {R"([3,{}])", R"({"seq":3,"vv":{},"plain":true})"},
      {R"([3,{},null,false,false,true,true])", R"({"seq":3,"vv":{},"plain":false,"gone":true,"oldKey":true})"},
      {R"([3])", "error: invalid length 1, expected struct OwnFile with 7 elements"},
      {R"([])", "error: invalid length 0, expected struct OwnFile with 7 elements"},
      {R"([3,{},null,false,true,false,false,0])", "error: trailing characters"},
      // Missing required members, seq reported first.
      {R"({"vv":{}})", "error: missing field `seq`"},
      {R"({"seq":1})", "error: missing field `vv`"},
      {R"({})", "error: missing field `seq`"},
      {R"({"Seq":1,"vv":{}})", "error: missing field `seq`"},
      {R"({"seq":1,"seq":2,"vv":{}})", "error: duplicate field `seq`"},
      {R"({"seq":1,"vv":{},"gone":true,"gone":true})", "error: duplicate field `gone`"},
      // Wrong kinds and values.
      {R"({"seq":-1,"vv":{}})", "error: invalid value: integer `-1`"},
      {R"({"seq":1.5,"vv":{}})", "error: invalid type: floating point `1.5`"},
      {R"({"seq":"1","vv":{}})", "error: invalid type: string \"1\""},
      {R"({"seq":18446744073709551616,"vv":{}})", "error: invalid value: integer `18446744073709551616`"},
      {R"({"seq":1,"vv":null})", "error: invalid type: null, expected a map"},
      {R"({"seq":1,"vv":{"d":5}})", "error: invalid type: integer `5`"},
      {R"({"seq":1,"vv":{"d":"yesterday"}})", "error: invalid input: not a valid timestamp: yesterday"},
      {R"({"seq":1,"vv":{},"purgedAt":"2024-02-30T10:20:30Z"})", "error: invalid input: not a valid timestamp"},
      {R"({"seq":1,"vv":{},"plain":null})", "error: invalid type: null, expected a boolean"},
      {R"({"seq":1,"vv":{},"oldKey":1})", "error: invalid type: integer `1`, expected a boolean"},
      {R"("seq")", "error: invalid type: string \"seq\", expected struct OwnFile"},
      {R"(null)", "error: invalid type: null, expected struct OwnFile"},
      {R"({"seq":1,"vv":{}}x)", "error: trailing characters"},
      {R"({"seq":1,"vv":{})", "error: "},
      {"", "error: "},
  };
  for (const auto& c : cases) {
    const std::string got = read_and_write_back(c.text);
    if (c.outcome.starts_with("error: ")) {
      EXPECT_THAT(got, ::testing::StartsWith(std::string(c.outcome))) << c.text;
    } else {
      EXPECT_EQ(got, c.outcome) << c.text;
    }
  }
}

TEST(OwnFileJson, ErrorsCarryThePositionAndTheInvalidInputCode) {
  auto refused = json_parse_own_file(R"({"seq":1,"seq":2,"vv":{}})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ErrorCode::invalid_input);
  EXPECT_THAT(refused.error().detail(), HasSubstr("duplicate field `seq` at line 1 column"));
}

TEST(OwnFileJson, WritesEveryRecordSoThatItReadsBackEqual) {
  OwnFile full;
  full.seq = 42;
  full.vv = {{std::string(kDevB), own_at(1ms)}, {std::string(kDevA), own_at(23h + 59min + 59s + 999ms)}};
  full.purged_at = own_at(2h);
  full.superseded = true;
  full.plain = false;
  full.gone = true;
  full.old_key = true;

  OwnFile sealed;
  sealed.plain = false;
  const OwnFile records[] = {OwnFile{}, sealed, full};
  for (const OwnFile& r : records) {
    const std::string text = own_file_write_json(r);
    auto back = json_parse_own_file(text);
    ASSERT_TRUE(back) << text << ": " << back.error().display();
    EXPECT_EQ(*back, r) << text;
  }
  EXPECT_EQ(own_file_write_json(OwnFile{}), R"({"seq":0,"vv":{},"plain":true})");
  EXPECT_EQ(own_file_write_json(full),
            R"({"seq":42,"vv":{"01HAAAAAAAAAAAAAAAAAAAAAAA":"2024-03-01T23:59:59.999Z",)"
            R"("01HBBBBBBBBBBBBBBBBBBBBBBB":"2024-03-01T00:00:00.001Z"},"purgedAt":"2024-03-01T02:00:00.000Z",)"
            R"("superseded":true,"plain":false,"gone":true,"oldKey":true})");
}

// Device ids are ordered by their bytes, so the vector is written the same
// way on every PC whatever order the entries were met in.
TEST(OwnFileJson, WritesVersionVectorInByteOrderOfDeviceIds) {
  OwnFile r;
  r.vv = {{"b", own_at(0ms)}, {"\xc3\xa9", own_at(0ms)}, {"B", own_at(0ms)}, {"ba", own_at(0ms)}};
  EXPECT_EQ(own_file_write_json(r),
            "{\"seq\":0,\"vv\":{\"B\":\"2024-03-01T00:00:00.000Z\",\"b\":\"2024-03-01T00:00:00.000Z\","
            "\"ba\":\"2024-03-01T00:00:00.000Z\",\"\xc3\xa9\":\"2024-03-01T00:00:00.000Z\"},\"plain\":true}");
}

TEST(OwnFileJson, StoredTextIsReadOnlyUpTo64KiB) {
  const std::string record = R"({"seq":5,"vv":{}})";
  const std::string at_limit = record + std::string(kOwnFileMaxBytes - record.size(), ' ');
  const std::string over_limit = at_limit + " ";

  auto entry = own_file_entry_from_row("N1", at_limit);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->first, "N1");
  EXPECT_EQ(entry->second.seq, 5u);

  EXPECT_FALSE(own_file_entry_from_row("N1", over_limit));
  EXPECT_FALSE(own_file_entry_from_row("N1", R"({"seq":5})"));
  EXPECT_FALSE(own_file_entry_from_row("N1", ""));
  EXPECT_FALSE(own_file_from_stored_text(over_limit));
  // The limit is the stored text's, not the parser's: the same text parses.
  EXPECT_TRUE(json_parse_own_file(over_limit));
}

}  // namespace
}  // namespace quillory
