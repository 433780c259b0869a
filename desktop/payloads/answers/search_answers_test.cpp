// Search results and stream pages: exact texts and key orders.
#include "desktop/payloads/answers/search_answers.h"

#include <string>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;
using answer_test::kT;

TEST(SearchAnswers, HitsResultsAndStreamPages) {
  // The same row supplies both the input and, through row_text, the expected text. The page case
  // thus checks only what surrounds the row; a change in the row's own form does not fail here.
  const StreamRow row{"01N", at(kT), false, Kind::note, PaperColor::pink};
  const std::string row_text = json_to_string(row);

  // The sealed hit sets vaulted and a label but leaves stackArchived false, which keeps the two
  // flags apart. Counts 1 and 4 differ for the same reason: swapping filteredCount and stackCount
  // would show.
  expect_cases({
      {"search hit of a sealed note",
       json_to_string(SearchHit{"01N", "01S", Kind::secret, at(kT), "a <b>hit</b>", true, "bank", false}),
       R"({"noteId":"01N","stackId":"01S","kind":"secret","createdAt":"2024-03-01T10:20:30.456Z",)"
       R"("snippet":"a <b>hit</b>","vaulted":true,"label":"bank","stackArchived":false})"},
      {"search with unknown tags", json_to_string(SearchResult{{}, {"#nope"}}), R"({"hits":[],"unknownTags":["#nope"]})"},
      {"empty stream page", json_to_string(StreamIndex{}), R"({"rows":[],"filteredCount":0,"stackCount":0})"},
      {"stream page: filtered count before stack count", json_to_string(StreamIndex{{row}, 1, 4}),
       R"({"rows":[)" + row_text + R"(],"filteredCount":1,"stackCount":4})"},
  });
}

}  // namespace
}  // namespace quillory
