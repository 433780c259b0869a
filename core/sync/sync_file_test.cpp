// The sync file envelope and the shared member readers.
#include "core/sync/sync_file.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

// What opening `text` gives: the object's compact text, "too new" or "refused".
std::string open_outcome(std::string_view text, std::size_t largest = 1024) {
  // The default limit of 1024 bytes is above the length of each envelope case, so only the limit
  // and depth tests pass their own.
  auto opened = sync_file_open(text, largest);
  if (opened) return opened->dump();
  if (opened.error() == ErrorCode::sync_too_new) return "too new";
  // An error other than sync_too_new must be invalid_input with the kNotASyncFile detail, so each
  // "refused" below also checks what the caller is told.
  EXPECT_EQ(opened.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(opened.error().detail(), kNotASyncFile);
  return "refused";
}

TEST(SyncFileOpen, ChecksTheEnvelope) {
  struct Case {
    std::string_view text;
    std::string_view outcome;
  };
  // The version must be an integer, not merely equal to one: 1.0 and 1e0 parse as floating point
  // and are refused. 18446744073709551615 is 2^64 - 1 and still fits an unsigned 64-bit integer,
  // so it counts as a later format; one more no longer fits, parses as floating point and is
  // refused. An accepted object comes back without its fmt member.
  const Case cases[] = {
      {R"({"fmt":1})", "{}"},
      {R"({"a":[1,2.5],"fmt":1})", R"({"a":[1,2.5]})"},
      {"{\"fmt\":1} \t\r\n", "{}"},
      {R"({"fmt":2})", "too new"},
      {R"({"fmt":18446744073709551615})", "too new"},
      {R"({"fmt":1.0})", "refused"},
      {R"({"fmt":1e0})", "refused"},
      {R"({"fmt":0})", "refused"},
      {R"({"fmt":-1})", "refused"},
      {R"({"fmt":"1"})", "refused"},
      {R"({"fmt":null})", "refused"},
      {R"({"fmt":18446744073709551616})", "refused"},
      {R"({"other":1})", "refused"},
      {R"([{"fmt":1}])", "refused"},
      {R"({"fmt":1}x)", "refused"},
      {R"({"fmt":1)", "refused"},
      {"", "refused"},
      // The later of two equal names is the one read.
      {R"({"fmt":2,"fmt":1})", "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(open_outcome(c.text), c.outcome) << c.text;
}

TEST(SyncFileOpen, TestsTheSizeAndDepthBeforeUse) {
  // The text is 38 bytes: 16 up to the opening quote of the pad, 20 x and 2 to close. A limit of
  // 38 accepts it and 37 refuses it, so the limit is inclusive.
  const std::string exact = R"({"fmt":1,"pad":")" + std::string(20, 'x') + "\"}";
  EXPECT_EQ(open_outcome(exact, exact.size()), R"({"pad":"xxxxxxxxxxxxxxxxxxxx"})");
  EXPECT_EQ(open_outcome(exact, exact.size() - 1), "refused");

  // The outer object is the first level, so nested(100) holds 99 arrays. It is 215 bytes long and
  // nested(129) is 273, both far below the 4096 passed as the limit, so size cannot be what
  // refuses the deeper one.
  const auto nested = [](int levels) {
    return R"({"fmt":1,"deep":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_NE(open_outcome(nested(100), 4096), "refused");
  EXPECT_EQ(open_outcome(nested(129), 4096), "refused");
}

TEST(SyncFileWrite, SetsFmtAndSortsEveryObject) {
  const nlohmann::json object = nlohmann::json::parse(
      R"({"writtenAt":1,"fmt":7,"stack":{"z":true,"a":"\u00e9\"\n"},"cursors":{},"Zed":[3.0,1e16,0.5]})");
  // The given fmt of 7 is replaced by 1. Names sort by byte value, which puts "Zed" before
  // "cursors", and 3.0 keeps its fraction so that it reads back as floating point.
  EXPECT_EQ(sync_file_write(object),
            "{\"Zed\":[3.0,1e+16,0.5],\"cursors\":{},\"fmt\":1,\"stack\":{\"a\":\"\u00e9\\\"\\n\",\"z\":true},"
            "\"writtenAt\":1}");
  EXPECT_EQ(sync_file_write(nlohmann::json::object()), R"({"fmt":1})");
}

TEST(SyncFileMembers, ReadUlidsAsWritten) {
  const auto object = nlohmann::json::parse(R"({
    "upper": "01HV0000000000000000000ABZ", "lower": "01hv0000000000000000000abz",
    "short": "01HV000000000000000000000", "long": "01HV00000000000000000000000",
    "letterU": "01HV000000000000000000000U", "number": 1, "null": null,
    "past7": "8ZZZZZZZZZZZZZZZZZZZZZZZZZ", "lowerZ": "zzzzzzzzzzzzzzzzzzzzzzzzzz"})");
  EXPECT_EQ(sync_ulid_member(object, "upper"), "01HV0000000000000000000ABZ");
  EXPECT_EQ(sync_ulid_member(object, "lower"), "01hv0000000000000000000abz");
  // Only the characters count, not whether the id would decode to 128 bits.
  EXPECT_EQ(sync_ulid_member(object, "past7"), "8ZZZZZZZZZZZZZZZZZZZZZZZZZ");
  // 26 characters of 5 bits make 130, so a first character above 7 does not fit in 128 bits; z
  // stands for 31 and is still taken, in its own case.
  EXPECT_EQ(sync_ulid_member(object, "lowerZ"), "zzzzzzzzzzzzzzzzzzzzzzzzzz");
  for (const char* key : {"short", "long", "letterU", "number", "null", "missing"}) {
    EXPECT_EQ(sync_ulid_member(object, key), std::nullopt) << key;
  }
  EXPECT_EQ(sync_ulid_member(nlohmann::json::array(), "upper"), std::nullopt);
}

TEST(SyncFileMembers, ReadOnlyCanonicalBase64OfTheRightLength) {
  struct Case {
    std::string_view text;
    SyncByteLength length;
    std::optional<std::size_t> decoded;
  };
  // Four characters carry three bytes and each = takes one off: 16 characters give 12 bytes, or 11
  // with one =, and 24 with two = give 18 - 2 = 16. The length rule applies to the decoded bytes,
  // not to the text.
  const Case cases[] = {
      {"AAAAAAAAAAAAAAAA", SyncByteLength::exactly(12), 12},
      {"AAAAAAAAAAAAAAA=", SyncByteLength::exactly(12), std::nullopt},  // 11 bytes
      {"AAAAAAAAAAAAAAA=", SyncByteLength::between(8, 64), 11},
      {"AAAAAAAAAAAAAAA", SyncByteLength::between(8, 64), std::nullopt},   // padding missing
      {"AAAAAAAAAAAAAAB=", SyncByteLength::between(8, 64), std::nullopt},  // bits past the last byte set
      {"AAAAAAAAAAAA-_A=", SyncByteLength::between(8, 64), std::nullopt},  // URL alphabet
      {"AAAAAAAAAAAAAAAAAAAAAA==", SyncByteLength::at_least(16), 16},
      {"AAAAAAAAAAAAAAAAAAAA", SyncByteLength::at_least(16), std::nullopt},  // 15 bytes
  };
  for (const Case& c : cases) {
    const nlohmann::json object = {{"b", c.text}};
    const auto bytes = sync_bytes_member(object, "b", c.length);
    EXPECT_EQ(bytes ? std::optional(bytes->size()) : std::nullopt, c.decoded) << c.text;
  }
  const nlohmann::json odd = {{"n", nullptr}, {"i", 4}};
  EXPECT_EQ(sync_bytes_member(odd, "n", {}), std::nullopt);
  EXPECT_EQ(sync_bytes_member(odd, "i", {}), std::nullopt);
  EXPECT_EQ(sync_bytes_member(odd, "missing", {}), std::nullopt);
}

}  // namespace
}  // namespace quillory
