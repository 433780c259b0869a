/*
 * Checks the editor menu state argument: which parts may be missing, that object and array forms
 * give equal values, and the reason given for each malformed state. Both records are covered, the
 * table through the state that holds it.
 */
#include "desktop/payloads/args/editor_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

// Leaves out headerRow, the one optional key of a table. The line break inside the raw string is
// plain JSON whitespace.
constexpr std::string_view kTableWithoutHeader =
    R"({"canInsertRowAbove":true,"canInsertRowBelow":true,"canInsertColumnLeft":false,"canInsertColumnRight":false,
        "canMerge":false,"canSplit":true,"canDeleteRow":true,"canDeleteColumn":false})";

// Dereferences the optional state, so the JSON passed must describe one; null would leave nothing
// to dereference.
EditorMenuState read_state(std::string_view json) {
  return *test::read_accepted(ipc_arg_editor_menu_state, "editor_menu_state", "state", json);
}

TEST(EditorMenuStateArg, OptionalPartsAndBothForms) {
  for (const char* text : {R"({"window":"main"})", R"({"state":null})"}) {
    auto got = ipc_arg_editor_menu_state("editor_menu_state", test::payload_of(text));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());
  }
  EXPECT_EQ(read_state(R"({"finish":false})"), EditorMenuState{});
  EditorMenuState finishing;
  finishing.finish = true;
  EXPECT_EQ(read_state(R"({"finish":true,"lineNumbers":null,"list":null,"table":null})"), finishing);

  EditorMenuState bullet = finishing;
  bullet.list = ListKind::bullet;
  EXPECT_EQ(read_state(R"([true,null,"bullet",null])"), bullet);
  EXPECT_EQ(read_state(R"({"finish":false,"list":{"number":null}})").list, ListKind::number);

  // Values follow the member order of TableMenuState and match the constant above, with nullopt
  // for the missing headerRow. The array form below cannot leave a place out, so it writes null
  // there.
  const TableMenuState table{true, true, false, false, std::nullopt, false, true, true, false};
  EXPECT_EQ(read_state(R"({"finish":false,"table":)" + std::string(kTableWithoutHeader) + "}").table, table);
  EXPECT_EQ(read_state(R"({"finish":false,"table":[true,true,false,false,null,false,true,true,false]})").table, table);
}

TEST(EditorMenuStateArg, Refusals) {
  std::string no_split(kTableWithoutHeader);
  // Removes the key together with its comma, so the text stays valid JSON and the refusal is about
  // the missing field. The searched text must match the constant exactly, or replace throws on a
  // position that was not found.
  no_split.replace(no_split.find(R"("canSplit":true,)"), std::string_view(R"("canSplit":true,)").size(), "");
  const std::string table_missing_split = R"({"finish":false,"table":)" + no_split + "}";
  // Arrays must have exactly four values: one is too few even though the other three are optional,
  // and a fifth is too many. In the `cells` case most table keys are missing too, but the unknown
  // key is what gets reported.
  const Rejection cases[] = {
      {"{}", "missing field `finish`"},
      {R"({"finish":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"finish":false,"list":"ordered"})", "unknown variant `ordered`, expected `bullet` or `number`"},
      {R"({"finish":false,"list":{"number":true}})", "invalid type: boolean `true`, expected unit"},
      {R"({"finish":false,"caret":3})",
       "unknown field `caret`, expected one of `finish`, `lineNumbers`, `list`, `table`"},
      // An unknown key is refused as it is met, before a missing one is looked for.
      {R"({"caret":3})", "unknown field `caret`, expected one of `finish`, `lineNumbers`, `list`, `table`"},
      {table_missing_split, "missing field `canSplit`"},
      {R"({"finish":false,"table":"none"})", "invalid type: string \"none\", expected struct TableMenuState"},
      {R"({"finish":false,"table":{"canMerge":true,"cells":2}})",
       "unknown field `cells`, expected one of `canInsertRowAbove`, `canInsertRowBelow`, `canInsertColumnLeft`, "
       "`canInsertColumnRight`, `headerRow`, `canMerge`, `canSplit`, `canDeleteRow`, `canDeleteColumn`"},
      {"[true]", "invalid length 1, expected struct EditorMenuState with 4 elements"},
      {"[true,null,null,null,null]", "invalid length 5, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct EditorMenuState"},
  };
  test::expect_rejections(ipc_arg_editor_menu_state, "editor_menu_state", "state", cases);
}

}  // namespace
}  // namespace quillory
