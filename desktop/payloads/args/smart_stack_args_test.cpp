/*
 * Checks that a smart stack definition reads the same from an object and from an array, and that
 * bad input gives the expected message. The Rejection table goes through the same reader as the
 * accepted cases.
 */
#include "desktop/payloads/args/smart_stack_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(SmartStackInputArg, FiveRequiredKeys) {
  const SmartStackInput work{.name = "Work",
                             .filter = StreamFilter::todo,
                             .period = SmartPeriod::week,
                             .sort = StreamSort::newest,
                             .view = StackView::grid,
                             .tag = std::nullopt};
  EXPECT_EQ(test::read_accepted(ipc_arg_smart_stack_input, "smart_stack_save", "input",
                                R"({"name":"Work","filter":"todo","period":"week","sort":"newest","view":"grid"})"),
            work);
  // The array carries no keys, so position alone decides: the second value is the filter and the
  // third the period. `tag` is left off and stays empty, as in the object above.
  EXPECT_EQ(test::read_accepted(ipc_arg_smart_stack_input, "smart_stack_save", "input",
                                R"(["Work","todo","week","newest","grid"])"),
            work);
  // The save judges these, not the reader.
  EXPECT_EQ(test::read_accepted(ipc_arg_smart_stack_input, "smart_stack_save", "input",
                                R"(["Work","trash","week","manual","grid","x"])")
                .filter,
            StreamFilter::trash);

  // With several keys missing, the message names the first in record order, so
  // {"view":"grid","sort":"newest"} reports `name`. A null name is reported before the missing
  // keys. Arrays of five or six values fit; four and seven fail with different messages.
  const Rejection cases[] = {
      {R"({"name":"Work","filter":"todo","period":"week","sort":"newest"})", "missing field `view`"},
      {R"({"view":"grid","sort":"newest"})", "missing field `name`"},
      {R"({"name":"Work","filter":"todo","period":"Week","sort":"newest","view":"grid"})",
       "unknown variant `Week`, expected one of `anytime`, `week`, `month`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"(["Work","todo","week","newest"])", "invalid length 4, expected struct SmartStackInput with 6 elements"},
      {R"(["Work","todo","week","newest","grid",null,1])", "invalid length 7, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_smart_stack_input, "smart_stack_save", "input", cases);
}

}  // namespace
}  // namespace quillory

