// The store's state: tagged by `state`, the failure's path null when absent.
#include "desktop/payloads/answers/store_answers.h"

#include <optional>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::expect_cases;

// Each form is wrapped in StoreStatus, because the writer takes the variant and not its
// alternatives.
TEST(StoreAnswers, OpenOrFailed) {
  // The failed form is tried with and without a path: an absent one stays as null, so the page
  // finds the same four keys either way, and the code is passed on as given.
  expect_cases({
      {"store open", json_to_string(StoreStatus{StoreOpen{}}), R"({"state":"open"})"},
      {"store failed without a file",
       json_to_string(StoreStatus{StoreFailed{"no_store", "Quillory could not open your notes.", std::nullopt}}),
       R"({"state":"failed","code":"no_store","message":"Quillory could not open your notes.","path":null})"},
      {"store failed with a file", json_to_string(StoreStatus{StoreFailed{"restore_not_rolled_back", "m", "/b/pre"}}),
       R"({"state":"failed","code":"restore_not_rolled_back","message":"m","path":"/b/pre"})"},
  });
}

}  // namespace
}  // namespace quillory
