// The link title answer.
#include "desktop/payloads/answers/link_title_answers.h"

#include <optional>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::expect_cases;

TEST(LinkTitleAnswers, OffWithoutATitle) {
  // With titles off and none stored, the title key must still be there as null, so that the page
  // can tell "no title" from a malformed answer.
  expect_cases({
      {"link title off", json_to_string(LinkTitleAnswer{false, std::nullopt}), R"({"enabled":false,"title":null})"},
  });
}

}  // namespace
}  // namespace quillory
