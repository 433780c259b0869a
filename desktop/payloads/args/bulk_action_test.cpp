/*
 * Checks how the `action` argument of note_bulk becomes a NoteBulkAction. Accepted values are
 * tried in object and array form and compared as variants; refused ones are compared by their full
 * message. Both go through ipc_arg_bulk_action, so the argument's name and the command's name are
 * covered as well.
 */
#include "desktop/payloads/args/bulk_action.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

NoteBulkAction read_action(std::string_view json) {
  return test::read_accepted(ipc_arg_bulk_action, "note_bulk", "action", json);
}

// A colour that is missing from the object and one that is null give the same empty NoteBulkColor,
// so leaving the key out is not an error for this variant, unlike `pinned` or `stackId`. The case
// with `names` ahead of `kind` shows that the variant is found wherever its key stands.
TEST(BulkActionArg, VariantsInBothForms) {
  EXPECT_EQ(read_action(R"({"kind":"pin","pinned":true})"), NoteBulkAction(NoteBulkPin{true}));
  EXPECT_EQ(read_action(R"(["pin",false])"), NoteBulkAction(NoteBulkPin{false}));
  EXPECT_EQ(read_action(R"({"kind":"color","color":"teal"})"), NoteBulkAction(NoteBulkColor{PaperColor::teal}));
  EXPECT_EQ(read_action(R"({"kind":"color"})"), NoteBulkAction(NoteBulkColor{}));
  EXPECT_EQ(read_action(R"({"kind":"color","color":null})"), NoteBulkAction(NoteBulkColor{}));
  EXPECT_EQ(read_action(R"(["color",null])"), NoteBulkAction(NoteBulkColor{}));
  EXPECT_EQ(read_action(R"({"kind":"addTags","names":[]})"), NoteBulkAction(NoteBulkAddTags{}));
  EXPECT_EQ(read_action(R"({"names":["a","b"],"kind":"addTags"})"), NoteBulkAction(NoteBulkAddTags{{"a", "b"}}));
  EXPECT_EQ(read_action(R"({"kind":"move","stackId":"s2"})"), NoteBulkAction(NoteBulkMove{"s2"}));
}

TEST(BulkActionArg, Refusals) {
  // The lengths in the array messages count the values after the kind: ["pin"] has length 0 and
  // ["pin",true,false] has length 2. An empty array has no kind at all, so it is reported as a
  // missing `kind` and not as a wrong length. Names are matched exactly, which refuses both `Pin`
  // and `grey`.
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
