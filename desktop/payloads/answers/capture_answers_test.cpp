// What detection suggests for a capture.
#include "desktop/payloads/answers/capture_answers.h"

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::expect_cases;

// The tags are expected in the order given, "pw" before "bank", so the text pins the order of the
// list as well as that of the keys.
TEST(CaptureAnswers, CaptureDetection) {
  expect_cases({
      {"capture detection", json_to_string(CaptureDetection{Kind::secret, true, {"pw", "bank"}}),
       R"({"kind":"secret","suggestVault":true,"tags":["pw","bank"]})"},
  });
}

}  // namespace
}  // namespace quillory
