/*
 * Checks how command arguments are read from an invoke payload into typed values, and the exact
 * text of each refusal. Most tests build a payload from JSON text, pass it with a command name and
 * key to a reader, and compare either the value or the error. A refused command argument reads
 * "invalid args `key` for command `name`: " followed by a reason, while the tool readers near the
 * end of the number tests give the bare reason. The tests share no state, but the secret tests
 * change their own payload, so there the order of read and check matters.
 */
#include "desktop/payloads/args/command_args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/detection/detect_options_json.h"
#include "core/hints/repeat_json.h"
#include "core/organization/organization_types.h"
#include "core/themes/package/theme_manifest.h"
#include "desktop/payloads/args/args_test_support.h"
#include "desktop/payloads/args/backup_args.h"
#include "desktop/payloads/args/capture_args.h"
#include "desktop/payloads/args/claude_tool_args.h"
#include "desktop/payloads/args/note_args.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {
namespace {

using test::payload_of;
using test::payload_with;
using test::Rejection;

// Adapts read_arg<T> to the (command, payload) shape that the ipc_arg_ readers already have, so
// both kinds go through the same test helpers. The lambda keeps the key as a view, not a copy, so
// the text behind it must outlive the returned reader; the string literals passed here do.
template <class T>
auto reader_of(std::string_view key) {
  return [key](std::string_view command, const InvokePayload& p) { return read_arg<T>(command, key, p); };
}

// A bytes payload has no keys to look up, so being optional does not help: the argument is refused
// and not treated as absent, and both readers give the same text.
TEST(ArgLookup, RawBytesPayloadIsRefusedForRequiredAndOptionalArguments) {
  const auto payload = InvokePayload::raw({0x89, 0x50, 0x4e, 0x47});
  const std::string expected =
      "invalid args `name` for command `note_get`: command note_get expected a value for key name but the IPC call "
      "used a bytes payload";
  auto required = read_arg<std::string>("note_get", "name", payload);
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().text, expected);
  auto optional = read_optional_arg<std::string>("note_get", "name", payload);
  ASSERT_FALSE(optional);
  EXPECT_EQ(optional.error().text, expected);
}

// The reader for the new note looks for the key `new`; another key in the object, here stackId,
// does not satisfy it, and the refusal names the key that was looked for.
TEST(ArgLookup, MissingRequiredKeyNamesCommandAndKey) {
  auto got = ipc_arg_new_note("note_create", payload_of(R"({"stackId":"s"})"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text,
            "invalid args `new` for command `note_create`: command note_create missing required key new");
  // A payload that is no object has no members at all.
  auto from_array = read_arg<std::string>("note_get", "id", payload_of(R"(["id"])"));
  ASSERT_FALSE(from_array);
  EXPECT_EQ(from_array.error().text, "invalid args `id` for command `note_get`: command note_get missing required key id");
}

// The result has two layers: the outer one says whether reading succeeded, the inner one whether a
// value was given. A missing key and an explicit null both succeed with an empty inner optional.
TEST(ArgLookup, OptionalArgumentMissingOrNullIsAbsent) {
  for (const char* text : {R"({})", R"({"stackId":null})"}) {
    SCOPED_TRACE(text);
    auto got = read_optional_arg<std::string>("pop_submit", "stackId", payload_of(text));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());
  }
  auto given = read_optional_arg<std::string>("pop_submit", "stackId", payload_of(R"({"stackId":"s1"})"));
  ASSERT_TRUE(given);
  // The first star unwraps the read result, the second the optional inside it; the ASSERT above
  // covers just the first.
  EXPECT_EQ(**given, "s1");
}

// Two equal keys are no error. The later one replaces the earlier, so "first" is never seen by the
// reader.
TEST(ArgLookup, RepeatedKeyKeepsItsLastValue) {
  auto got = read_arg<std::string>("note_get", "id", payload_of(R"({"id":"first","id":"last"})"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "last");
}

TEST(ArgLookup, UnreadableInvokeTextIsRefusedWithoutThrowing) {
  // The object counts as one level. With 128 brackets the limit is hit at the 127th, which stands
  // in column 5 + 127 = 132, so 128 levels in all are too many. With 126 brackets there are 127
  // levels, which still parse.
  const std::string too_deep = "{\"v\":" + std::string(128, '[') + std::string(128, ']') + "}";
  const std::string deepest = "{\"v\":" + std::string(126, '[') + std::string(126, ']') + "}";
  // Columns count from 1 and point at the offending byte: the stray x is the 12th character, the
  // byte 0xff the 9th, and the closing brace after the dangling comma the 11th.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"id":"a"} x)", "trailing characters at line 1 column 12"},
      {too_deep, "recursion limit exceeded at line 1 column 132"},
      {"{\"id\":\"a\xff\"}", "invalid unicode code point at line 1 column 9"},
      {R"({"id":"a",})", "key must be a string at line 1 column 11"},
  };
  for (const auto& [text, message] : cases) {
    // Cuts the trace to 40 characters, as the nested case is over 250 long.
    SCOPED_TRACE(text.substr(0, 40));
    auto payload = InvokePayload::parse(text);
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().to_string(), message);
  }
  // Guards the limit from the other side: a stricter parser would pass the cases above and fail
  // here.
  EXPECT_TRUE(InvokePayload::parse(deepest));
}

// Values are not converted between kinds: 1 is no boolean, "3" is no number, and null is refused
// by a required scalar. Each integer width is tried just outside its range here and at its upper
// end below.
TEST(ArgValues, ScalarKindsAndRanges) {
  const Rejection text_cases[] = {
      {"null", "invalid type: null, expected a string"},
      {"1", "invalid type: integer `1`, expected a string"},
      {"[\"a\"]", "invalid type: sequence, expected a string"},
  };
  test::expect_rejections(reader_of<std::string>("label"), "vault_relabel", "label", text_cases);

  const Rejection bool_cases[] = {
      {"null", "invalid type: null, expected a boolean"},
      {"1", "invalid type: integer `1`, expected a boolean"},
      {"\"true\"", "invalid type: string \"true\", expected a boolean"},
  };
  test::expect_rejections(reader_of<bool>("secretOnly"), "vault_copy", "secretOnly", bool_cases);

  // The reason depends on how the number is written. 256 and -1 are integers one step outside 0 to
  // 255, so the value is invalid; 3.0 and 1e0 are whole but written as floats, so the type is
  // invalid, and 1e0 is quoted back as 1.0.
  const Rejection u8_cases[] = {
      {"256", "invalid value: integer `256`, expected u8"},
      {"-1", "invalid value: integer `-1`, expected u8"},
      {"3.0", "invalid type: floating point `3.0`, expected u8"},
      {"1e0", "invalid type: floating point `1.0`, expected u8"},
      {"\"3\"", "invalid type: string \"3\", expected u8"},
  };
  test::expect_rejections(reader_of<std::uint8_t>("n"), "cmd", "n", u8_cases);

  const Rejection u32_cases[] = {
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"2.5", "invalid type: floating point `2.5`, expected u32"},
  };
  test::expect_rejections(reader_of<std::uint32_t>("minutes"), "vault_unlock", "minutes", u32_cases);

  // 18446744073709551616 is 2^64, one more than a u64 holds. It must still be reported as an
  // integer with all its digits, which a parser that fell back to a double would lose; the same
  // goes for its negative.
  const Rejection u64_cases[] = {
      {"18446744073709551616", "invalid value: integer `18446744073709551616`, expected u64"},
      {"-18446744073709551616", "invalid value: integer `-18446744073709551616`, expected u64"},
      {"0.5", "invalid type: floating point `0.5`, expected u64"},
      // Written with an exponent or a fraction, however large: a float.
      {"1e20", "invalid type: floating point `1e+20`, expected u64"},
      {"123456789012345678901.5", "invalid type: floating point `1.2345678901234568e+20`, expected u64"},
      {"-1e20", "invalid type: floating point `-1e+20`, expected u64"},
  };
  test::expect_rejections(reader_of<std::uint64_t>("n"), "cmd", "n", u64_cases);

  // The largest value of each width is accepted, so together with the refusals of 256, 4294967296
  // and 2^64 above, each upper bound is fixed exactly.
  EXPECT_EQ(test::read_accepted(reader_of<std::uint8_t>("n"), "cmd", "n", "255"), 255);
  EXPECT_EQ(test::read_accepted(reader_of<std::uint32_t>("n"), "cmd", "n", "4294967295"), 4294967295u);
  EXPECT_EQ(test::read_accepted(reader_of<std::uint64_t>("n"), "cmd", "n", "18446744073709551615"),
            18446744073709551615ull);
}

// How a number beyond the 64-bit integers was written decides its refusal
// wherever it stands in an argument, and a repeated key's last value counts.
TEST(ArgValues, NumbersBeyond64BitsAreRefusedAsTheyWereWritten) {
  const std::string big = "18446744073709551616";
  // Gives "read" for a value that was accepted, so a missing refusal shows up as a plain text
  // mismatch and error() is not called on a successful result. It is generic because each reader
  // returns its own result type.
  const auto refusal = [](const auto& read) { return read ? std::string("read") : read.error().text; };
  // The text goes in unquoted right after "every":, so a case may add a second key of the same
  // name. Passing big followed by ,"every":1e20 gives
  // {"unit":"day","every":18446744073709551616,"every":1e20}.
  const auto repeat = [&](const std::string& every) {
    return refusal(read_arg<Repeat>("note_update", "repeat",
                                    test::payload_with("repeat", R"({"unit":"day","every":)" + every + "}")));
  };
  const auto u8_refusal = [](const std::string& reason) {
    return test::rejection_text("note_update", "repeat", reason + ", expected u8");
  };
  EXPECT_EQ(repeat("1e20"), u8_refusal("invalid type: floating point `1e+20`"));
  EXPECT_EQ(repeat(big), u8_refusal("invalid value: integer `" + big + "`"));
  // The repeated key is tried in both orders, since the way the first value was written must not
  // leak into the refusal of the last. Integer then 1e20 is refused as a float; 1e20 then integer
  // is refused as an integer.
  EXPECT_EQ(repeat(big + R"(,"every":1e20)"), u8_refusal("invalid type: floating point `1e+20`"));
  EXPECT_EQ(repeat(R"(1e20,"every":)" + big), u8_refusal("invalid value: integer `" + big + "`"));
  // The array form has no keys, so the third value is matched by its position; the float must be
  // recognised there too, now against a u32 field.
  EXPECT_EQ(refusal(ipc_arg_backup_settings("set_backup_settings",
                                            test::payload_with("settings", R"(["daily",1,1e20])"))),
            test::rejection_text("set_backup_settings", "settings", "invalid type: floating point `1e+20`, expected u32"));
}

// A number written beyond the 64-bit integers is out of range in every
// record's integer field, as it is for a bare argument.
TEST(ArgValues, IntegersBeyond64BitsAreOutOfRangeInRecordsToo) {
  // 2^64, the smallest whole number that no u64 can hold, so it is out of range for each of the
  // widths tried below.
  const std::string big = "18446744073709551616";
  // Builds the bare reason for a given integer width. Command arguments wrap it with
  // rejection_text, while the tool arguments at the end are compared with it directly.
  const auto beyond = [&](std::string_view width) {
    return "invalid value: integer `" + big + "`, expected " + std::string(width);
  };
  const auto refusal = [](const auto& read) { return read ? std::string("read") : read.error().text; };
  const auto arg = [&](std::string_view key, const std::string& json) { return test::payload_with(key, json); };

  EXPECT_EQ(refusal(read_arg<Repeat>("note_update", "repeat", arg("repeat", R"({"unit":"day","every":)" + big + "}"))),
            test::rejection_text("note_update", "repeat", beyond("u8")));
  EXPECT_EQ(refusal(read_arg<Repeat>("note_update", "repeat",
                                     arg("repeat", R"({"unit":"month","every":1,"dayOfMonth":)" + big + "}"))),
            test::rejection_text("note_update", "repeat", beyond("u8")));
  EXPECT_EQ(refusal(ipc_arg_backup_settings("set_backup_settings", arg("settings", R"({"keepDaily":)" + big + "}"))),
            test::rejection_text("set_backup_settings", "settings", beyond("u32")));
  // The minus sign stands in the surrounding text, so the value read is -18446744073709551616, and
  // the sign must survive into the message.
  EXPECT_EQ(refusal(ipc_arg_backup_settings("set_backup_settings", arg("settings", "[\"daily\",1,-" + big + "]"))),
            test::rejection_text("set_backup_settings", "settings",
                                 "invalid value: integer `-" + big + "`, expected u32"));
  EXPECT_EQ(refusal(read_arg<ThemeManifest>("theme_save", "manifest", arg("manifest", R"({"schemaVersion":)" + big + "}"))),
            test::rejection_text("theme_save", "manifest", beyond("u32")));
  EXPECT_EQ(refusal(ipc_arg_detect_options("capture_detect", arg("options", R"({"longThreshold":)" + big + "}"))),
            test::rejection_text("capture_detect", "options", beyond("u64")));
  // 137 fits a u8 and is read; the second element is refused. The list is optional, but that
  // covers a missing or null argument, not a bad element inside a given one.
  EXPECT_EQ(refusal(read_optional_arg<std::vector<std::uint8_t>>("theme_export", "previewPng",
                                                                  arg("previewPng", "[137," + big + "]"))),
            test::rejection_text("theme_export", "previewPng", beyond("u8")));

  // The tool readers report through an error with a `message`, not the `text` of a command
  // refusal, so they need their own helper and carry no command or key prefix.
  const auto tool_refusal = [](const auto& read) { return read ? std::string("read") : read.error().message; };
  // The tools' arguments arrive as one parsed value, as a command's payload does.
  const auto tool_args = [](const std::string& text) { return *json_parse_value(text); };
  EXPECT_EQ(tool_refusal(note_search_from_json_value(tool_args(R"({"limit":)" + big + "}"))), beyond("u32"));
  EXPECT_EQ(tool_refusal(suggest_edit_from_json_value(tool_args(R"({"id":"n","old":"a","new":"b","at":)" + big + "}"))),
            beyond("u32"));
}

// A settings array longer than the record is refused for its length, as
// every argument record's is.
TEST(ArgValues, ABackupSettingsArrayOfSixIsTooLong) {
  EXPECT_EQ(ipc_arg_backup_settings("set_backup_settings",
                                    test::payload_with("settings", R"(["daily",14,8,null,null,1])"))
                .error()
                .text,
            test::rejection_text("set_backup_settings", "settings",
                                 "invalid length 6, expected fewer elements in array"));
}

// An enum value is either its name as a string or an object with that name as its one key and null
// as the value. Names match exactly, including case, so "Tag" is unknown in both forms.
TEST(ArgValues, EnumsByNameOrOneKeyObject) {
  // An object with no key and one with two keys get the same refusal. When the single key is
  // known, what stands under it is checked as well: {"tag":1} fails on the 1.
  const Rejection cases[] = {
      {"\"Tag\"", "unknown variant `Tag`, expected one of `tag`, `stack`, `duplicate`, `similar`, `stale`, `done`"},
      {"{\"tag\":null,\"stack\":null}", "invalid value: map, expected map with a single key"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"{\"Tag\":null}", "unknown variant `Tag`, expected one of `tag`, `stack`, `duplicate`, `similar`, `stale`, `done`"},
      {"{\"tag\":1}", "invalid type: integer `1`, expected unit"},
      {"null", "invalid type: null, expected string or map"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"[\"tag\"]", "invalid type: sequence, expected string or map"},
  };
  test::expect_rejections(reader_of<OrganizationKind>("kind"), "organization_apply", "kind", cases);
  EXPECT_EQ(test::read_accepted(reader_of<OrganizationKind>("kind"), "organization_apply", "kind", "{\"tag\":null}"),
            OrganizationKind::tag);

  // Two names are joined by "or"; a blank in front is no name.
  const Rejection drive_cases[] = {
      {"\"OneDrive\"", "unknown variant `OneDrive`, expected `drive` or `onedrive`"},
      {"\" drive\"", "unknown variant ` drive`, expected `drive` or `onedrive`"},
  };
  test::expect_rejections(reader_of<Drive>("drive"), "sync_add", "drive", drive_cases);
  // The name on the wire is keepPlain while the enumerator is keep_plain; the same holds for
  // keepBoth in its object form below.
  EXPECT_EQ(test::read_accepted(reader_of<HeldChoice>("answer"), "sync_answer_held", "answer", "\"keepPlain\""),
            HeldChoice::keep_plain);
  EXPECT_EQ(test::read_accepted(reader_of<ThemeCollisionPolicy>("policy"), "theme_install", "policy",
                                "{\"keepBoth\":null}"),
            ThemeCollisionPolicy::keep_both);
}

TEST(ArgValues, ListsReadEveryElementOrFailAtTheFirstBadOne) {
  // The string list reader takes the key as an argument, so the lambda fixes it to `ids` to get
  // the (command, payload) shape the helpers call.
  auto ids = [](std::string_view command, const InvokePayload& p) { return ipc_arg_string_list(command, "ids", p); };
  // In ["a",1,null] both the 1 and the null are wrong, but the refusal speaks of the 1, as
  // elements are read in order and the first failure ends the list.
  const Rejection cases[] = {
      {"null", "invalid type: null, expected a sequence"},
      {"\"a\"", "invalid type: string \"a\", expected a sequence"},
      {"[\"a\",1,null]", "invalid type: integer `1`, expected a string"},
  };
  test::expect_rejections(ids, "note_trash", "ids", cases);
  // An empty list is a valid argument and gives no elements; refusing it would be left to the
  // command.
  EXPECT_TRUE(test::read_accepted(ids, "note_trash", "ids", "[]").empty());
  EXPECT_EQ(test::read_accepted(ids, "note_trash", "ids", R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));

  // One bad name refuses the whole list, even though "teal" before it was read; the message lists
  // the known names in full.
  const Rejection colors[] = {
      {"[\"teal\",\"grey\"]",
       "unknown variant `grey`, expected one of `yellow`, `pink`, `blue`, `green`, `orange`, `purple`, `teal`, `gray`"},
  };
  using Colors = std::vector<std::optional<PaperColor>>;
  test::expect_rejections(reader_of<Colors>("colors"), "quick_capture_commit", "colors", colors);
  // null is no colour for that note; an empty object is no unit here.
  EXPECT_EQ(test::read_accepted(reader_of<Colors>("colors"), "quick_capture_commit", "colors",
                                R"(["teal",null,{"pink":null}])"),
            (Colors{PaperColor::teal, std::nullopt, PaperColor::pink}));
  // The key teal is known, so the object gets past the name check, and it is the {} under it that
  // is refused: null is what stands for no data.
  const Rejection unit_objects[] = {{R"([{"teal":{}}])", "invalid type: map, expected unit"}};
  test::expect_rejections(reader_of<Colors>("colors"), "quick_capture_commit", "colors", unit_objects);
}

// Reading a secret changes the payload: the text moves into the returned secret and an empty
// string stays behind. The key itself remains, so member() still finds it.
TEST(SecretArgs, PassphraseIsTakenOutOfThePayload) {
  auto payload = payload_of(R"({"passphrase":"correct horse battery","minutes":15})");
  auto secret = read_secret_arg("vault_unlock", "passphrase", payload);
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->view(), "correct horse battery");
  const nlohmann::json* left = payload.member("passphrase");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->get_ref<const std::string&>(), "");
}

// A command may fail on an earlier argument before its passphrase is read. Here `minutes` is
// refused as a string, and wipe_texts must then empty the untouched passphrase as well as the text
// inside an object inside an array.
TEST(SecretArgs, EveryTextOfThePayloadIsWipedEvenWhenNeverRead) {
  auto payload = payload_of(R"({"minutes":"x","passphrase":"correct horse","nested":[{"t":"secret"}]})");
  EXPECT_FALSE(read_arg<std::uint32_t>("vault_unlock", "minutes", payload));
  payload.wipe_texts();
  EXPECT_EQ(payload.member("passphrase")->get_ref<const std::string&>(), "");
  EXPECT_EQ((*payload.member("nested"))[0]["t"].get_ref<const std::string&>(), "");
}

TEST(SecretArgs, RefusalsNameTheKeyButNeverQuoteASecret) {
  auto missing = payload_of(R"({"minutes":15})");
  auto got = read_secret_arg("vault_create", "passphrase", missing);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text,
            "invalid args `passphrase` for command `vault_create`: command vault_create missing required key passphrase");

  auto number = payload_of(R"({"passphrase":12345678})");
  got = read_secret_arg("vault_create", "passphrase", number);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text,
            "invalid args `passphrase` for command `vault_create`: invalid type: integer `12345678`, expected a string");

  auto null_required = payload_of(R"({"passphrase":null})");
  got = read_secret_arg("vault_create", "passphrase", null_required);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text,
            "invalid args `passphrase` for command `vault_create`: invalid type: null, expected a string");

  // An optional secret follows the rule for other optional arguments: no key and null both read
  // well and give no secret, whereas the required reader above refuses null.
  for (const char* text : {R"({})", R"({"oldPassphrase":null})"}) {
    auto p = payload_of(text);
    auto old = read_optional_secret_arg("vault_adopt", "oldPassphrase", p);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->has_value());
  }
}

}  // namespace
}  // namespace quillory
