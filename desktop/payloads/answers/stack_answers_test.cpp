// The stack list's rows: the stack and its count of live notes.
#include "desktop/payloads/answers/stack_answers.h"

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::bare_stack;
using answer_test::expect_cases;

TEST(StackAnswers, StackWithItsCount) {
  expect_cases({
      {"stack with its count of live notes", json_to_string(StackWithCount{bare_stack(), 7}),
       R"({"stack":)" + json_to_string(bare_stack()) + R"(,"count":7})"},
  });
}

}  // namespace
}  // namespace quillory
