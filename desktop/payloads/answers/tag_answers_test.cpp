// The tag list's rows: the tag and its count of notes.
#include "desktop/payloads/answers/tag_answers.h"

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;
using answer_test::kT;

TEST(TagAnswers, TagWithItsCount) {
  expect_cases({
      {"tag count, tag without colour", json_to_string(TagWithCount{Tag{"01U", "x", std::nullopt, at(kT)}, 0}),
       R"({"tag":{"id":"01U","name":"x","color":null,"createdAt":"2024-03-01T10:20:30.456Z"},"count":0})"},
  });
}

}  // namespace
}  // namespace quillory
