// Organization answers: exact texts and key orders; absent values stay as null keys.
#include "desktop/payloads/answers/organization_answers.h"

#include <optional>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::expect_cases;

// The settings alternate true and false, so swapping two neighbouring switches changes the text.
// The unset tend time must remain as "tendAfter":null. In the hints case, tendDue belongs to the
// outer object, after the list, and the kind is written as a word.
TEST(OrganizationAnswers, SettingsAndHints) {
  expect_cases({
      {"organization without a tend time", json_to_string(OrganizationSettings{true, false, true, false, true, std::nullopt}),
       R"({"tags":true,"stacks":false,"duplicates":true,"archive":false,"tend":true,"tendAfter":null})"},
      {"organization hints",
       json_to_string(OrganizationHints{{OrganizationHint{"01N", "buy milk", OrganizationKind::duplicate, "01M", "Same as"}}, true}),
       R"({"hints":[{"noteId":"01N","excerpt":"buy milk","kind":"duplicate","target":"01M","label":"Same as"}],"tendDue":true})"},
  });
}

}  // namespace
}  // namespace quillory
