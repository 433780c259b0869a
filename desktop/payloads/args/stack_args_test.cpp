/*
 * Checks the arguments for creating and changing a stack, in object and array form, together with
 * the messages for refused input. Accepted JSON is compared with records built in C++, so a field
 * that is filled by mistake also fails the test. The patch tests also cover the nested filters,
 * which are read whole or not at all.
 */
#include "desktop/payloads/args/stack_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(NewStackArg, DefaultsAndArrayForm) {
  EXPECT_EQ(test::read_accepted(ipc_arg_new_stack, "stack_create", "new", "{}"), NewStack{});
  const NewStack work{.name = "Work", .color = std::nullopt, .theme = std::nullopt};
  // A null colour and a left-out theme end up as the same empty value.
  EXPECT_EQ(test::read_accepted(ipc_arg_new_stack, "stack_create", "new", R"({"name":"Work","color":null})"), work);
  const NewStack blue{.name = "Work", .color = PaperColor::blue, .theme = std::nullopt};
  // Two values fill `name` and `color` by position; the missing third leaves `theme` empty.
  EXPECT_EQ(test::read_accepted(ipc_arg_new_stack, "stack_create", "new", R"(["Work","blue"])"), blue);

  const Rejection cases[] = {
      {"null", "invalid type: null, expected struct NewStack"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"(["Work","blue",null,1])", "invalid length 4, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_new_stack, "stack_create", "new", cases);
}

TEST(StackPatchArg, EachKeyLeftOutOrNullLeavesTheSettingAlone) {
  EXPECT_EQ(test::read_accepted(ipc_arg_stack_patch, "stack_update", "patch", "{}"), StackPatch{});
  EXPECT_EQ(test::read_accepted(ipc_arg_stack_patch, "stack_update", "patch", R"({"theme":null,"filters":null})"),
            StackPatch{});
  // Null left the theme alone just above; removing it takes the tagged clear operation, which
  // arrives as a value of its own.
  const auto cleared = test::read_accepted(ipc_arg_stack_patch, "stack_update", "patch", R"({"theme":{"op":"clear"}})");
  EXPECT_EQ(cleared.theme, Patch<std::string>::clear());

  // The view is written here as an object with the variant as its key and null as its content,
  // which reads the same as the plain string "grid". The filters use their array form, where the
  // third value, `tag`, may be left off.
  const auto full = test::read_accepted(ipc_arg_stack_patch, "stack_update", "patch",
                                        R"({"sync":"onedrive","view":{"grid":null},"filters":["todo","manual"],"claude":false})");
  EXPECT_EQ(full.sync, StackSync::onedrive);
  EXPECT_EQ(full.view, StackView::grid);
  EXPECT_EQ(full.filters, (StackFilters{StreamFilter::todo, StreamSort::manual, std::nullopt}));
  EXPECT_EQ(full.claude, false);
  const auto tagged = test::read_accepted(ipc_arg_stack_patch, "stack_update", "patch",
                                          R"({"filters":{"filter":"all","sort":"kind","tag":"work"}})");
  EXPECT_EQ(tagged.filters, (StackFilters{StreamFilter::all, StreamSort::kind, "work"}));
}

TEST(StackPatchArg, Refusals) {
  const Rejection cases[] = {
      {R"({"sync":"OneDrive"})", "unknown variant `OneDrive`, expected one of `off`, `drive`, `onedrive`"},
      {R"({"theme":"dark"})", "invalid type: string \"dark\", expected adjacently tagged enum Patch"},
      {R"({"filters":{"filter":"todo"}})", "missing field `sort`"},
      {R"({"filters":{}})", "missing field `filter`"},
      {R"({"filters":["todo"]})", "invalid length 1, expected struct StackFilters with 3 elements"},
      {R"({"filters":"todo"})", "invalid type: string \"todo\", expected struct StackFilters"},
      {R"({"filters":{"filter":"todo","sort":"manual","tag":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"claude":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {"[null,null,null,null,null,null,null,null]", "invalid length 8, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_stack_patch, "stack_update", "patch", cases);
}

}  // namespace
}  // namespace quillory

