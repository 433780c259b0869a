// Record descriptors: object and array forms, member presence, unknown and
// repeated keys, and Patch values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/json/json.h"
#include "core/json/store_enums.h"

namespace quillory {
namespace {

struct TStamp {
  Timestamp hlc{};
  std::string device;
};
// The record is built on the first call and shared afterwards, so the returned reference stays
// valid for the rest of the run. The order of the field list matters: it sets the array positions,
// the order in which members are written, and which missing member is reported first, as `{}`
// names `hlc`.
const JsonRecord<TStamp>& tstamp_record() {
  static const JsonRecord<TStamp> r("Stamp", {json_field("hlc", &TStamp::hlc), json_field("device", &TStamp::device)});
  return r;
}
JsonStatus json_read(const JsonView& v, TStamp& out) { return tstamp_record().read(v, out); }
void json_write(JsonWriter& w, const TStamp& s) { tstamp_record().write(w, s); }

// Optional members that must stand in their place in the array form.
struct Detection {
  std::optional<std::string> kind;
  std::optional<bool> enabled;
  std::optional<bool> reminders;
};
// Error texts print the name given here, not the C++ type name. No field is marked defaulted,
// which is why a short array is refused although all three members are optional.
const JsonRecord<Detection>& detection_record() {
  static const JsonRecord<Detection> r("DetectionSettingsPatch",
                                       {json_field("kind", &Detection::kind), json_field("enabled", &Detection::enabled),
                                        json_field("reminders", &Detection::reminders)});
  return r;
}
JsonStatus json_read(const JsonView& v, Detection& out) { return detection_record().read(v, out); }

// Five optional members and a defaulted one.
struct Organization {
  std::optional<bool> tags, stacks, duplicates, archive, tend;
  bool later = false;
};
// Only the last field is defaulted, so an array may stop after five elements but not after four.
// It has to stay last for that, since array elements are matched by position.
const JsonRecord<Organization>& organization_record() {
  static const JsonRecord<Organization> r(
      "OrganizationSettingsPatch",
      {json_field("tags", &Organization::tags), json_field("stacks", &Organization::stacks),
       json_field("duplicates", &Organization::duplicates), json_field("archive", &Organization::archive),
       json_field("tend", &Organization::tend), json_field("later", &Organization::later).defaulted()});
  return r;
}
JsonStatus json_read(const JsonView& v, Organization& out) { return organization_record().read(v, out); }

// A record with defaults throughout, a three-state member and patches.
struct Edit {
  std::string html = "none";
  std::optional<Patch<PaperColor>> color;
  bool detect = false;
  std::optional<std::optional<TStamp>> base;
};
// Two keys differ from their members: `detectKind` fills detect and `baseBodyStamp` fills base.
// With every field defaulted, both `{}` and `[]` are accepted, and after `{}` html still holds its
// initial `none`.
const JsonRecord<Edit>& edit_record() {
  static const JsonRecord<Edit> r("NotePatch", {json_field("html", &Edit::html).defaulted(),
                                                json_field("color", &Edit::color).defaulted(),
                                                json_field("detectKind", &Edit::detect).defaulted(),
                                                json_field("baseBodyStamp", &Edit::base).defaulted()});
  return r;
}
JsonStatus json_read(const JsonView& v, Edit& out) { return edit_record().read(v, out); }

// A record that refuses keys it does not have.
struct Strict {
  std::string a, b, c;
};
// With deny_unknown set, a key outside the list is an error instead of being skipped. Three names
// bring out the `expected one of` wording; with two names the message joins them by `or`.
const JsonRecord<Strict>& strict_record() {
  static const JsonRecord<Strict> r(
      "Strict", {json_field("a", &Strict::a), json_field("b", &Strict::b), json_field("c", &Strict::c)},
      JsonRecordOptions{.deny_unknown = true});
  return r;
}
JsonStatus json_read(const JsonView& v, Strict& out) { return strict_record().read(v, out); }

struct Single {
  std::uint8_t n = 0;
};
JsonStatus json_read(const JsonView& v, Single& out) {
  static const JsonRecord<Single> r("Single", {json_field("n", &Single::n)});
  return r.read(v, out);
}

// Reads the type straight from the text, so an error carries the line and column where reading
// stopped. Success is flattened to `ok`, which lets a table hold both outcomes as plain strings.
template <class T>
std::string from_text(std::string_view text) {
  auto r = json_parse<T>(text);
  return r ? "ok" : r.error().to_string();
}

// Parses to a generic value first and reads the type from that, so reading errors carry no
// position. The `unparsable: ` prefix keeps a failure of the text itself apart from a refusal by
// the reader.
template <class T>
std::string from_value(std::string_view text) {
  auto v = json_parse_value(text);
  if (!v) return "unparsable: " + v.error().to_string();
  auto r = json_from_value<T>(*v);
  return r ? "ok" : r.error().to_string();
}

constexpr std::string_view kHlc = "2024-03-01T10:20:30.456Z";
constexpr std::string_view kDevice = "01HZZZZZZZZZZZZZZZZZZZZZZZ";

TEST(JsonRecordRead, ObjectFormInAnyOrderWithUnknownKeysSkipped) {
  const std::string text = "{\"extra\":{\"deep\":[1,2,{\"x\":null}]},\"device\":\"" + std::string(kDevice) +
                           "\",\"hlc\":\"" + std::string(kHlc) + "\"}";
  auto s = json_parse<TStamp>(text);
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(s->device, kDevice);
  // The stamp text carries milliseconds, so getting the same string back shows that parsing and
  // formatting keep them.
  EXPECT_EQ(time_format_stamp(s->hlc), kHlc);
}

TEST(JsonRecordRead, ArrayFormTakesMembersInDeclarationOrder) {
  auto s = json_parse<TStamp>("[\"" + std::string(kHlc) + "\",\"" + std::string(kDevice) + "\"]");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->device, kDevice);
}

TEST(JsonRecordRead, SkippedUnknownValueObeysTheNestingLimitToo) {
  // The limit is applied while the text is parsed, so a member no reader
  // looks at cannot carry more nesting than one that is read.
  auto with_junk = [](std::size_t depth) {
    return "{\"hlc\":\"" + std::string(kHlc) + "\",\"device\":\"d\",\"junk\":" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // 126 arrays inside the object make 127 levels, which pass; 127 arrays make 128, which are
  // refused. The 300 case shows the generic parse refusing as well, with no record involved.
  EXPECT_EQ(from_text<TStamp>(with_junk(126)), "ok");
  EXPECT_NE(from_text<TStamp>(with_junk(127)), "ok");
  EXPECT_FALSE(json_parse_value(with_junk(300)));
}

struct RecordCase {
  std::string text;
  std::string from_text;   // the text read directly
  std::string from_value;  // the text read as a generic value first
};

class StampTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(StampTable, RefusesWithTheExactText) {
  EXPECT_EQ(from_text<TStamp>(GetParam().text), GetParam().from_text);
  EXPECT_EQ(from_value<TStamp>(GetParam().text), GetParam().from_value);
}

// Columns count from 1 and name the end of the token that settles the error. In the first case the
// second `hlc` key fills columns 44 to 48, so 48 is reported; a missing member is reported at the
// closing brace, column 30. The generic value no longer shows the repeated key, hence `ok` there.
// For excess elements the text route stops at the third element, while the generic route can give
// the whole length, 3.
INSTANTIATE_TEST_SUITE_P(
    Stamps, StampTable,
    ::testing::Values(
        RecordCase{"{\"hlc\":\"2024-03-01T10:20:30Z\",\"device\":\"d\",\"hlc\":\"2024-03-01T10:20:30Z\"}",
                   "duplicate field `hlc` at line 1 column 48", "ok"},
        RecordCase{"{\"hlc\":\"2024-03-01T10:20:30Z\"}", "missing field `device` at line 1 column 30",
                   "missing field `device`"},
        RecordCase{"{}", "missing field `hlc` at line 1 column 2", "missing field `hlc`"},
        RecordCase{"[\"2024-03-01T10:20:30Z\",\"d\",3]", "trailing characters at line 1 column 29",
                   "invalid length 3, expected fewer elements in array"},
        RecordCase{"[\"2024-03-01T10:20:30Z\",\"d\" , \n 3]", "trailing characters at line 2 column 2",
                   "invalid length 3, expected fewer elements in array"},
        RecordCase{"[\"2024-03-01T10:20:30Z\"]", "invalid length 1, expected struct Stamp with 2 elements at line 1 column 24",
                   "invalid length 1, expected struct Stamp with 2 elements"},
        RecordCase{"[]", "invalid length 0, expected struct Stamp with 2 elements at line 1 column 2",
                   "invalid length 0, expected struct Stamp with 2 elements"},
        RecordCase{"null", "invalid type: null, expected struct Stamp at line 1 column 4",
                   "invalid type: null, expected struct Stamp"},
        RecordCase{"\"x\"", "invalid type: string \"x\", expected struct Stamp at line 1 column 3",
                   "invalid type: string \"x\", expected struct Stamp"},
        RecordCase{"{\"hlc\":\"2024-02-30T10:20:30Z\",\"device\":\"d\"}",
                   "invalid input: not a valid timestamp: 2024-02-30T10:20:30Z at line 1 column 29",
                   "invalid input: not a valid timestamp: 2024-02-30T10:20:30Z"},
        // A bad element and an excess element: the bad element is met first.
        RecordCase{"[\"2024-03-01T10:20:30Z\",7,8]", "invalid type: integer `7`, expected a string at line 1 column 25",
                   "invalid type: integer `7`, expected a string"}));

TEST(JsonRecordRead, TwoBadValuesReportTheFirstMetKey) {
  // From a generic value keys are met in byte order; from text in written order.
  const std::string text = "{\"device\":1,\"hlc\":2}";
  EXPECT_EQ(from_value<TStamp>(text), "invalid type: integer `1`, expected a string");
  // Here hlc is written first, yet the generic route still reports device's 1, since `device`
  // sorts before `hlc`. The direct read reports hlc's 2, which stands at column 8.
  const std::string reversed = "{\"hlc\":2,\"device\":1}";
  EXPECT_EQ(from_value<TStamp>(reversed), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(from_text<TStamp>(reversed), "invalid type: integer `2`, expected a string at line 1 column 8");
}

TEST(JsonRecordRead, UnknownKeysOfAStrictRecordAreRefused) {
  EXPECT_EQ(from_value<Strict>("{\"a\":\"\",\"b\":\"\",\"c\":\"\",\"d\":1}"),
            "unknown field `d`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(from_text<Strict>("{\"zz\":1}"), "unknown field `zz`, expected one of `a`, `b`, `c` at line 1 column 5");
  EXPECT_EQ(json_msg_unknown_field("x", tstamp_record().names()), "unknown field `x`, expected `hlc` or `device`");
}

TEST(JsonRecordRead, ArrayLengthsOfOptionalAndDefaultedMembers) {
  EXPECT_EQ(from_value<Detection>("[null,null,true]"), "ok");
  // Being optional lets a member be null, or be missing from an object, but its place in an array
  // must still be filled.
  EXPECT_EQ(from_value<Detection>("[null]"), "invalid length 1, expected struct DetectionSettingsPatch with 3 elements");
  // The array is too short as well, but its elements are read in turn, so the wrong type is
  // reported before the length.
  EXPECT_EQ(from_value<Detection>("[true]"), "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(from_value<Detection>("{}"), "ok");
  EXPECT_EQ(from_value<Organization>("[true,null,null,null,null]"), "ok");
  EXPECT_EQ(from_value<Organization>("[true,null,null,null]"),
            "invalid length 4, expected struct OrganizationSettingsPatch with 6 elements");
  EXPECT_EQ(from_value<Organization>("[true,null,null,null,null,true,null]"),
            "invalid length 7, expected fewer elements in array");
  // A default covers an absent key only; an explicit null is still read as a boolean and refused.
  EXPECT_EQ(from_value<Organization>("{\"later\":null}"), "invalid type: null, expected a boolean");
  EXPECT_EQ(from_value<Single>("[]"), "invalid length 0, expected struct Single with 1 element");
  EXPECT_EQ(from_value<Edit>("[]"), "ok");
}

// base has two optional layers: the outer one tells whether the key was present, the inner one
// whether it held a stamp. color has a single layer, so null and absent both leave it empty, and
// clearing a colour takes an explicit `clear` patch.
TEST(JsonRecordRead, MembersKeepAbsentNullAndValueApart) {
  auto absent = json_parse<Edit>("{}");
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->html, "none");
  EXPECT_FALSE(absent->base.has_value());
  EXPECT_FALSE(absent->color.has_value());

  auto null_base = json_parse<Edit>("{\"baseBodyStamp\":null,\"color\":null}");
  ASSERT_TRUE(null_base);
  ASSERT_TRUE(null_base->base.has_value());
  EXPECT_FALSE(null_base->base->has_value());
  EXPECT_FALSE(null_base->color.has_value());

  auto given = json_parse<Edit>("{\"baseBodyStamp\":[\"2024-03-01T10:20:30Z\",\"d\"],\"html\":\"<p>\"}");
  ASSERT_TRUE(given);
  ASSERT_TRUE(given->base.has_value() && given->base->has_value());
  EXPECT_EQ((*given->base)->device, "d");
  EXPECT_EQ(given->html, "<p>");

  EXPECT_EQ(from_value<Edit>("{\"html\":null}"), "invalid type: null, expected a string");
}

struct PatchCase {
  std::string json;
  std::string expected;  // "clear", "set <name>" or the error text
};

// Turns the outcome of a reading into one comparable string. The value is dereferenced only after
// is_clear has ruled out a clear patch, since only a set patch has a colour to name.
std::string describe_patch(std::string_view json) {
  auto v = json_parse_value(json);
  if (!v) return "unparsable";
  auto p = json_from_value<Patch<PaperColor>>(*v);
  if (!p) return p.error().to_string();
  return p->is_clear() ? "clear" : "set " + std::string(enum_name(*p->value));
}

class PatchTable : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchTable, ReadsOrRefuses) { EXPECT_EQ(describe_patch(GetParam().json), GetParam().expected); }

// The op decides what the value may be: `clear` takes null or, in an object, no value at all,
// while `set` needs a colour and does not take null as clearing. Keys may come in either order,
// and the unknown `note` is skipped. The array form needs both elements even for `clear`. An op
// written as the map `{"set":null}` is taken in the object form but refused as the first element
// of an array.
INSTANTIATE_TEST_SUITE_P(
    Patches, PatchTable,
    ::testing::Values(
        PatchCase{"{\"op\":\"clear\"}", "clear"}, PatchCase{"{\"op\":\"clear\",\"value\":null}", "clear"},
        PatchCase{"{\"op\":\"clear\",\"value\":\"pink\"}", "invalid type: string \"pink\", expected unit"},
        PatchCase{"{\"op\":\"set\"}", "missing field `value`"},
        PatchCase{"{\"value\":\"pink\"}", "missing field `op`"},
        PatchCase{"{\"op\":\"Set\",\"value\":\"pink\"}", "unknown variant `Set`, expected `clear` or `set`"},
        PatchCase{"{\"value\":\"pink\",\"op\":\"set\"}", "set pink"},
        PatchCase{"{\"op\":\"set\",\"value\":\"pink\",\"note\":1}", "set pink"},
        PatchCase{"{\"op\":\"set\",\"value\":null}", "invalid type: null, expected string or map"},
        PatchCase{"{\"op\":\"set\",\"value\":\"grey\"}",
                  "unknown variant `grey`, expected one of `yellow`, `pink`, `blue`, `green`, `orange`, `purple`, "
                  "`teal`, `gray`"},
        PatchCase{"[\"set\",\"pink\"]", "set pink"}, PatchCase{"[\"clear\",null]", "clear"},
        PatchCase{"[\"clear\"]", "invalid length 1, expected adjacently tagged enum Patch"},
        PatchCase{"[]", "invalid length 0, expected adjacently tagged enum Patch"},
        PatchCase{"[\"set\",\"pink\",1]", "invalid length 3, expected fewer elements in array"},
        PatchCase{"[{\"set\":null},\"pink\"]", "invalid type: map, expected variant identifier"},
        PatchCase{"[\"sat\",\"pink\"]", "unknown variant `sat`, expected `clear` or `set`"},
        PatchCase{"{\"op\":{\"set\":null},\"value\":\"pink\"}", "set pink"},
        PatchCase{"{\"op\":{\"set\":1},\"value\":\"pink\"}", "invalid type: integer `1`, expected unit"},
        PatchCase{"\"pink\"", "invalid type: string \"pink\", expected adjacently tagged enum Patch"},
        PatchCase{"null", "invalid type: null, expected adjacently tagged enum Patch"}));

// Repeated keys need the direct route, since a generic value no longer shows them. The reported
// column 16 is the end of the second `op` key, not of its value; the excess array element stands
// at column 15.
TEST(JsonPatchText, RepeatsAndExcessElementsFromText) {
  EXPECT_EQ(from_text<Patch<PaperColor>>("{\"op\":\"set\",\"op\":\"clear\"}"),
            "duplicate field `op` at line 1 column 16");
  EXPECT_EQ(from_text<Patch<PaperColor>>("[\"set\",\"pink\",1]"), "trailing characters at line 1 column 15");
}

TEST(JsonRecordWrite, DeclarationOrderDirectlyAndSortedThroughAGenericValue) {
  const TStamp s{*time_parse_stamp(kHlc), std::string(kDevice)};
  const std::string direct = json_to_string(s);
  EXPECT_EQ(direct, "{\"hlc\":\"" + std::string(kHlc) + "\",\"device\":\"" + std::string(kDevice) + "\"}");
  // Written directly, members follow the field list; the generic value orders its keys by bytes,
  // which puts device before hlc. Texts are therefore comparable only when both took the same
  // route.
  EXPECT_EQ(json_write_value(json_to_value(s)),
            "{\"device\":\"" + std::string(kDevice) + "\",\"hlc\":\"" + std::string(kHlc) + "\"}");
  // Both orders read back to the same record.
  auto back = json_parse<TStamp>(json_write_value(json_to_value(s)));
  ASSERT_TRUE(back);
  EXPECT_EQ(json_to_string(*back), direct);
}

struct Filters {
  StreamFilter filter = StreamFilter::all;
  StreamSort sort = StreamSort::newest;
  std::optional<std::string> tag;
  std::optional<PaperColor> color;
};

TEST(JsonRecordWrite, AbsentOptionalIsNullUnlessLeftOut) {
  // tag and color are both absent in the first write, and only omit_when_absent separates them:
  // tag vanishes while color is written as null. In the second write tag has a value, so the
  // marker changes nothing.
  static const JsonRecord<Filters> r("StackFilters",
                                     {json_field("filter", &Filters::filter), json_field("sort", &Filters::sort),
                                      json_field("tag", &Filters::tag).omit_when_absent(),
                                      json_field("color", &Filters::color)});
  JsonWriter w;
  r.write(w, Filters{StreamFilter::long_, StreamSort::manual, std::nullopt, std::nullopt});
  EXPECT_EQ(w.text(), "{\"filter\":\"long\",\"sort\":\"manual\",\"color\":null}");
  JsonWriter w2;
  r.write(w2, Filters{StreamFilter::links, StreamSort::kind, "work", PaperColor::gray});
  EXPECT_EQ(w2.text(), "{\"filter\":\"links\",\"sort\":\"kind\",\"tag\":\"work\",\"color\":\"gray\"}");
  EXPECT_EQ(json_to_string(Patch<PaperColor>::set(PaperColor::teal)), "{\"op\":\"set\",\"value\":\"teal\"}");
  EXPECT_EQ(json_to_string(Patch<PaperColor>::clear()), "{\"op\":\"clear\"}");
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

// A member with a reading rule of its own: anything but a boolean reads as on.
struct Switches {
  bool code = true;
};

TEST(JsonRecordCustomField, OwnRuleReadsAndWrites) {
  // The two functions take the place of the member's usual reading and writing. The reader returns
  // success whatever it is given, so a value of the wrong type cannot fail the record.
  static const JsonRecord<Switches> r(
      "Switches", {json_field(
                      "code", &Switches::code,
                      [](const JsonView& v, bool& out) -> JsonStatus {
                        // The type is tested before as_bool is called, so a string such as `off`
                        // reads as true.
                        out = v.type() == JsonType::boolean ? v.as_bool() : true;
                        return {};
                      },
                      [](JsonWriter& w, bool b) { w.boolean(b); })
                      .defaulted()});
  auto read = [&](std::string_view text) {
    // Starts at false, the opposite of the member's own initial value, so that reading `{}` tells
    // an untouched member from one reset to true.
    Switches s{false};
    auto doc = JsonDocument::parse(text);
    EXPECT_TRUE(doc);
    EXPECT_TRUE(r.read(doc->root(), s));
    return s.code;
  };
  EXPECT_FALSE(read("{\"code\":false}"));
  EXPECT_TRUE(read("{\"code\":\"off\"}"));
  EXPECT_FALSE(read("{}"));  // defaulted: left as constructed
  JsonWriter w;
  r.write(w, Switches{false});
  EXPECT_EQ(w.text(), "{\"code\":false}");
}

}  // namespace
}  // namespace quillory
