/*
 * Checks how the readers for new notes, patches and bulk changes treat good and bad JSON. Three
 * helpers keep the cases short: utc builds expected times, while read_patch and read_action send a
 * text through the argument reader and return the accepted value. Accepted forms are compared with
 * records built in C++, and refusals are tables of input and exact message. Much of the weight
 * lies on the fine lines between a missing key, a null and a real value.
 */
#include "desktop/payloads/args/note_args.h"

#include <gtest/gtest.h>

#include <chrono>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::Rejection;

// The second argument is the time since midnight, so utc(day, 10h + 123ms) is 10:00:00.123 on that
// day.
Timestamp utc(std::chrono::year_month_day day, std::chrono::milliseconds time) {
  return std::chrono::sys_days{day} + time;
}

NotePatch read_patch(std::string_view json) {
  return test::read_accepted(ipc_arg_note_patch, "note_update", "patch", json);
}

TEST(NewNoteArg, EmptyObjectAndShortArraysTakeTheDefaults) {
  EXPECT_EQ(test::read_accepted(ipc_arg_new_note, "note_create", "new", "{}"), NewNote{});
  // For these two members null means the same as a missing key, so the whole record still equals
  // the default one.
  EXPECT_EQ(test::read_accepted(ipc_arg_new_note, "note_create", "new", R"({"color":null,"kind":null})"), NewNote{});
  EXPECT_EQ(test::read_accepted(ipc_arg_new_note, "note_create", "new", "[]"), NewNote{});

  // All six values in key order: html, color, kind, dueAt, createdAt, hashtags. The two times test
  // different things, an offset and a fraction finer than a millisecond.
  NewNote full = test::read_accepted(
      ipc_arg_new_note, "note_create", "new",
      R"(["<p>x</p>","pink","todo","2024-05-01T12:00:00+02:00","2024-05-01T10:00:00.1239Z",true])");
  EXPECT_EQ(full.html, "<p>x</p>");
  EXPECT_EQ(full.color, PaperColor::pink);
  EXPECT_EQ(full.kind, Kind::todo);
  // 12:00 at +02:00 becomes 10:00 UTC.
  EXPECT_EQ(full.due_at, utc(std::chrono::year{2024} / 5 / 1, 10h));
  // The fraction .1239 is cut to 123 milliseconds; rounding would give 124.
  EXPECT_EQ(full.created_at, utc(std::chrono::year{2024} / 5 / 1, 10h + 123ms));
  EXPECT_TRUE(full.hashtags);
}

TEST(NewNoteArg, Refusals) {
  // A date without a time is no timestamp, and neither is an integer. The two edge cases look
  // valid as written but leave the range in UTC: 23:30 at -01:00 on the last day of 9999 is 00:30
  // in the year 10000, and 00:30 at +01:00 on the first day of year 0 falls in the year before.
  // The last array has seven values for six members.
  const Rejection cases[] = {
      {"null", "invalid type: null, expected struct NewNote"},
      {"\"<p>x</p>\"", "invalid type: string \"<p>x</p>\", expected struct NewNote"},
      {R"({"html":null})", "invalid type: null, expected a string"},
      {R"({"hashtags":null})", "invalid type: null, expected a boolean"},
      {R"({"kind":"Todo"})",
       "unknown variant `Todo`, expected one of `note`, `link`, `todo`, `secret`, `part`, `phone`, `color`, `code`, "
       "`prompt`, `long`, `image`, `file`"},
      {R"({"dueAt":"tomorrow"})", "invalid input: not a valid timestamp: tomorrow"},
      {R"({"createdAt":"2024-05-01"})", "invalid input: not a valid timestamp: 2024-05-01"},
      // Its UTC form would lie past the year 9999, which no stamp text holds.
      {R"({"dueAt":"9999-12-31T23:30:00-01:00"})", "invalid input: not a valid timestamp: 9999-12-31T23:30:00-01:00"},
      {R"({"createdAt":"0000-01-01T00:30:00+01:00"})",
       "invalid input: not a valid timestamp: 0000-01-01T00:30:00+01:00"},
      {R"({"dueAt":1714557600000})", "invalid type: integer `1714557600000`, expected a string"},
      // Keys are visited in byte order: `color` is reported before `html`.
      {R"({"html":1,"color":"grey"})",
       "unknown variant `grey`, expected one of `yellow`, `pink`, `blue`, `green`, `orange`, `purple`, `teal`, `gray`"},
      {R"(["a",null,null,null,null,false,1])", "invalid length 7, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_new_note, "note_create", "new", cases);
}

TEST(NotePatchArg, PatchValuesClearSetOrLeaveUnchanged) {
  EXPECT_EQ(read_patch("{}"), NotePatch{});
  // A bare null leaves the member unchanged; it does not clear it. Clearing needs the explicit
  // {"op":"clear"}, as the cases below show.
  EXPECT_EQ(read_patch(R"({"color":null,"dueAt":null,"repeat":null,"checked":null,"html":null})"), NotePatch{});

  // Two layers are at work: the outer optional says whether the patch touches the colour at all,
  // and the Patch inside says whether to clear or set it.
  const auto pink = std::optional<Patch<PaperColor>>(Patch<PaperColor>::set(PaperColor::pink));
  EXPECT_EQ(read_patch(R"({"color":{"op":"clear"}})").color, Patch<PaperColor>::clear());
  // A clear may carry a value only if it is null; with "pink" in its place it is refused, as the
  // Refusals test shows.
  EXPECT_EQ(read_patch(R"({"color":{"op":"clear","value":null}})").color, Patch<PaperColor>::clear());
  EXPECT_EQ(read_patch(R"({"color":{"value":"pink","op":"set"}})").color, pink);
  // The extra key `note` is skipped, so a patch value is as lenient about unknown keys as the
  // patch around it.
  EXPECT_EQ(read_patch(R"({"color":{"op":"set","value":"pink","note":1}})").color, pink);
  // The operation may also be written as a map with a single key whose value is null.
  EXPECT_EQ(read_patch(R"({"color":{"op":{"set":null},"value":"pink"}})").color, pink);
  // In the array form the operation comes first and both places must be filled, which is why clear
  // is written with a null after it.
  EXPECT_EQ(read_patch(R"({"color":["set","pink"]})").color, pink);
  EXPECT_EQ(read_patch(R"({"color":["clear",null]})").color, Patch<PaperColor>::clear());

  EXPECT_EQ(read_patch(R"({"dueAt":{"op":"set","value":"2024-05-01T12:00:00+02:00"}})").due_at,
            Patch<Timestamp>::set(utc(std::chrono::year{2024} / 5 / 1, 10h)));
  // Every second week on Friday. The object form below leaves dayOfMonth out, while the array form
  // has to hold a null for it; both must give this same record.
  const Repeat weekly{.unit = RepeatUnit::week, .every = 2, .weekday = DayOfWeek::friday, .dayOfMonth = std::nullopt};
  EXPECT_EQ(read_patch(R"({"repeat":{"op":"set","value":{"unit":"week","every":2,"weekday":"friday"}}})").repeat,
            Patch<Repeat>::set(weekly));
  EXPECT_EQ(read_patch(R"({"repeat":{"op":"set","value":["week",2,"friday",null]}})").repeat,
            Patch<Repeat>::set(weekly));

  // A misspelt key is skipped: only the body changes.
  NotePatch body_only;
  body_only.html = "<p>b</p>";
  EXPECT_EQ(read_patch(R"({"html":"<p>b</p>","colour":"pink"})"), body_only);
}

TEST(NotePatchArg, BaseBodyStampKeepsThreeStates) {
  EXPECT_FALSE(read_patch(R"({"html":"x"})").base_body_stamp.has_value());

  // The outer optional is filled because the key was there, and the inner one is empty because its
  // value was null. Folding the two layers into one would lose the difference from a missing key.
  const auto null_base = read_patch(R"({"html":"x","baseBodyStamp":null})").base_body_stamp;
  ASSERT_TRUE(null_base.has_value());
  EXPECT_FALSE(null_base->has_value());

  // The parts add up to 09:05:02.041, the time in both texts below.
  const Stamp stamp{utc(std::chrono::year{2026} / 3 / 7, 9h + 5min + 2s + 41ms), "01HZY3K4B8QF0R2V7W9X1Y2Z3A"};
  // The object carries an unknown key `x`, which must be skipped; the array holds the time and
  // then the device.
  for (const char* json : {R"({"baseBodyStamp":{"hlc":"2026-03-07T09:05:02.041Z","device":"01HZY3K4B8QF0R2V7W9X1Y2Z3A","x":1}})",
                           R"({"baseBodyStamp":["2026-03-07T09:05:02.041Z","01HZY3K4B8QF0R2V7W9X1Y2Z3A"]})"}) {
    // Adds the JSON text to a failure message, so it is clear which of the two forms broke.
    SCOPED_TRACE(json);
    const auto given = read_patch(json).base_body_stamp;
    // Stops the test before the dereference below, which would be undefined on an empty optional.
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(*given, stamp);
  }

  // In the array form a left-out eighth value is no base, a null one the null base.
  EXPECT_FALSE(read_patch("[null,null,null,null,null,false,true]").base_body_stamp.has_value());
  // The sixth value is false and not null because detectKind refuses null.
  const auto eighth = read_patch("[null,null,null,null,null,false,true,null]");
  // Shows that the seventh value still lands in `checked`, so the null after it really is the
  // eighth.
  EXPECT_EQ(eighth.checked, true);
  ASSERT_TRUE(eighth.base_body_stamp.has_value());
  EXPECT_FALSE(eighth.base_body_stamp->has_value());
}

TEST(NotePatchArg, Refusals) {
  // Most cases break a patch value in one way each: no operation, a wrong one, a missing value, or
  // a value of the wrong kind. Note the pair around null: clear refuses anything else, and set
  // refuses null for a colour. 300 does not fit `every`, which is an unsigned 8-bit number and
  // ends at 255. The last array has nine values for eight members.
  const Rejection cases[] = {
      {"null", "invalid type: null, expected struct NotePatch"},
      {R"({"color":"pink"})", "invalid type: string \"pink\", expected adjacently tagged enum Patch"},
      {R"({"color":{"value":"pink"}})", "missing field `op`"},
      {R"({"color":{"op":"set"}})", "missing field `value`"},
      {R"({"color":{"op":"Set","value":"pink"}})", "unknown variant `Set`, expected `clear` or `set`"},
      {R"({"color":{"op":{"set":1},"value":"pink"}})", "invalid type: integer `1`, expected unit"},
      {R"({"color":{"op":1,"value":"pink"}})", "invalid type: integer `1`, expected string or map"},
      {R"({"color":{"op":"clear","value":"pink"}})", "invalid type: string \"pink\", expected unit"},
      {R"({"color":{"op":"set","value":null}})", "invalid type: null, expected string or map"},
      {R"({"color":["clear"]})", "invalid length 1, expected adjacently tagged enum Patch"},
      {R"({"color":[]})", "invalid length 0, expected adjacently tagged enum Patch"},
      {R"({"color":["set","pink",1]})", "invalid length 3, expected fewer elements in array"},
      {R"({"color":[1,"pink"]})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"detectKind":null})", "invalid type: null, expected a boolean"},
      {R"({"dueAt":{"op":"set","value":"tomorrow"}})", "invalid input: not a valid timestamp: tomorrow"},
      {R"({"repeat":{"op":"set","value":{"unit":"week"}}})", "missing field `every`"},
      {R"({"repeat":{"op":"set","value":{"unit":"week","every":300}}})",
       "invalid value: integer `300`, expected u8"},
      {R"({"repeat":{"op":"set","value":["week",1]}})", "invalid length 2, expected struct Repeat with 4 elements"},
      {R"({"baseBodyStamp":{"hlc":"2026-03-07T09:05:02.041Z"}})", "missing field `device`"},
      {R"({"baseBodyStamp":"2026-03-07T09:05:02.041Z"})",
       "invalid type: string \"2026-03-07T09:05:02.041Z\", expected struct Stamp"},
      {R"({"baseBodyStamp":["2026-03-07T09:05:02.041Z"]})", "invalid length 1, expected struct Stamp with 2 elements"},
      {"[null,null,null,null,null,false,true,null,null]", "invalid length 9, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_note_patch, "note_update", "patch", cases);
}

// Goes through the whole argument path, so bulk_action_read is tested by way of json_read.
NoteBulkAction read_action(std::string_view json) {
  return test::read_accepted(ipc_arg_bulk_action, "note_bulk", "action", json);
}

TEST(BulkActionArg, VariantsInBothForms) {
  EXPECT_EQ(read_action(R"({"kind":"pin","pinned":true})"), NoteBulkAction(NoteBulkPin{true}));
  EXPECT_EQ(read_action(R"(["pin",false])"), NoteBulkAction(NoteBulkPin{false}));
  EXPECT_EQ(read_action(R"({"kind":"color","color":"teal"})"), NoteBulkAction(NoteBulkColor{PaperColor::teal}));
  // A colour that is left out, a null one and a null in the array all give the same action, one
  // without a colour.
  EXPECT_EQ(read_action(R"({"kind":"color"})"), NoteBulkAction(NoteBulkColor{}));
  EXPECT_EQ(read_action(R"({"kind":"color","color":null})"), NoteBulkAction(NoteBulkColor{}));
  EXPECT_EQ(read_action(R"(["color",null])"), NoteBulkAction(NoteBulkColor{}));
  // A colour may be written as a map from its name to null or to an empty object; the next two
  // lines try the empty object in both forms.
  EXPECT_EQ(read_action(R"({"kind":"color","color":{"teal":null}})"), NoteBulkAction(NoteBulkColor{PaperColor::teal}));
  EXPECT_EQ(read_action(R"({"kind":"color","color":{"teal":{}}})"), NoteBulkAction(NoteBulkColor{PaperColor::teal}));
  EXPECT_EQ(read_action(R"(["color",{"gray":{}}])"), NoteBulkAction(NoteBulkColor{PaperColor::gray}));
  // An empty list of names is accepted by the reader.
  EXPECT_EQ(read_action(R"({"kind":"addTags","names":[]})"), NoteBulkAction(NoteBulkAddTags{}));
  // The field stands before its kind here, which works because the kind is looked up first.
  EXPECT_EQ(read_action(R"({"names":["a","b"],"kind":"addTags"})"), NoteBulkAction(NoteBulkAddTags{{"a", "b"}}));
  EXPECT_EQ(read_action(R"({"kind":"move","stackId":"s2"})"), NoteBulkAction(NoteBulkMove{"s2"}));
}

TEST(BulkActionArg, Refusals) {
  // The leniency shown for colours does not carry over: a kind written as a map is refused, and so
  // is null for `pinned` or `stackId`. A colour map must have exactly one key with nothing inside
  // it. For arrays the reported length leaves out the kind, so ["pin"] counts as 0 and
  // ["pin",true,false] as 2, while [] is reported as a missing kind.
  const Rejection cases[] = {
      {R"({"pinned":true})", "missing field `kind`"},
      {R"({"kind":"Pin","pinned":true})", "unknown variant `Pin`, expected one of `pin`, `color`, `addTags`, `move`"},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"kind":{"pin":null},"pinned":true})", "invalid type: map, expected variant identifier"},
      {R"({"kind":"pin","pinned":true,"ids":[]})", "unknown field `ids`, expected `pinned`"},
      {R"({"kind":"pin"})", "missing field `pinned`"},
      {R"({"kind":"pin","pinned":null})", "invalid type: null, expected a boolean"},
      {R"({"kind":"color","color":"grey"})",
       "unknown variant `grey`, expected one of `yellow`, `pink`, `blue`, `green`, `orange`, `purple`, `teal`, `gray`"},
      {R"({"kind":"color","color":{"teal":{"a":1}}})", "invalid type: map, expected unit"},
      {R"({"kind":"color","color":{}})", "invalid value: map, expected map with a single key"},
      {R"({"kind":"addTags","names":["a",2]})", "invalid type: integer `2`, expected a string"},
      {R"({"kind":"move","stackId":null})", "invalid type: null, expected a string"},
      {R"({"kind":"move"})", "missing field `stackId`"},
      {"[]", "missing field `kind`"},
      {"[true]", "invalid type: boolean `true`, expected variant identifier"},
      {R"(["pin"])", "invalid length 0, expected struct variant BulkAction::Pin with 1 element"},
      {R"(["addTags"])", "invalid length 0, expected struct variant BulkAction::AddTags with 1 element"},
      {R"(["pin",true,false])", "invalid length 2, expected fewer elements in array"},
      {"\"pin\"", "invalid type: string \"pin\", expected internally tagged enum BulkAction"},
      {"null", "invalid type: null, expected internally tagged enum BulkAction"},
  };
  test::expect_rejections(ipc_arg_bulk_action, "note_bulk", "action", cases);
}

}  // namespace
}  // namespace quillory
