// Smart stacks and their pages: exact texts, key orders and the tag left out
// when absent.
#include "desktop/payloads/answers/smart_stack_answers.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;
using answer_test::kT;

// Covers both writers: the page with its rows, counts and filters, and the smart stack with and
// without a tag.
TEST(SmartStackAnswers, StacksAndPages) {
  const StreamRow row{"01N", at(kT), false, Kind::note, PaperColor::pink};
  // The row's own form is not at stake here; its text is taken from its writer and set into the
  // expected page, which leaves the page's keys to be checked.
  const std::string row_text = json_to_string(row);

  // The filters' last member is nullopt and the text shows only filter and sort: an absent value
  // gets no null key there, as with a smart stack's tag. A stack with the tag work ends in that
  // key.
  expect_cases({
      {"smart stack page: stack count first, then the filters",
       json_to_string(SmartStackIndex{{row}, 1, 1, StackFilters{StreamFilter::pinned, StreamSort::oldest, std::nullopt}}),
       R"({"rows":[)" + row_text + R"(],"stackCount":1,"filteredCount":1,"filters":{"filter":"pinned","sort":"oldest"}})"},
      {"smart stack without a tag leaves the key out",
       json_to_string(SmartStack{"m1", "Recent", StreamFilter::todo, SmartPeriod::week, StreamSort::touched,
                                      StackView::grid, std::nullopt}),
       R"({"id":"m1","name":"Recent","filter":"todo","period":"week","sort":"touched","view":"grid"})"},
      {"smart stack with a tag",
       json_to_string(SmartStack{"m2", "Tagged", StreamFilter::all, SmartPeriod::anytime, StreamSort::newest,
                                      StackView::stream, "work"}),
       R"({"id":"m2","name":"Tagged","filter":"all","period":"anytime","sort":"newest","view":"stream","tag":"work"})"},
      {"no smart stacks", json_to_string(std::vector<SmartStack>{}), "[]"},
  });
}

}  // namespace
}  // namespace quillory
