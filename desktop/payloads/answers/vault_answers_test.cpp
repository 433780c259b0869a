// Vault answers: exact texts and key orders, tagged states leading with
// `state`, and a revealed text that leaves nothing behind in the caller's buffers.
#include "desktop/payloads/answers/vault_answers.h"

#include <cstddef>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/json/json_writer.h"
#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::bare_note;
using answer_test::bare_note_text;
using answer_test::expect_cases;

// Every byte that is escaped, a few that are not, and non-ASCII text.
const std::string kAwkwardLabel = std::string("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC end") + std::string(1, '\0');

TEST(VaultAnswers, StatesSettingsKeysAndSeals) {
  expect_cases({
      {"vault never set up", json_to_string(VaultStatus{VaultNotSetUp{}}), R"({"state":"notSetUp"})"},
      {"vault locked", json_to_string(VaultStatus{VaultLocked{}}), R"({"state":"locked"})"},
      {"vault unlocked", json_to_string(VaultStatus{VaultUnlocked{at("2024-03-01T10:35:30.456Z")}}),
       R"({"state":"unlocked","expiresAt":"2024-03-01T10:35:30.456Z"})"},
      {"vault adopted while no lock time", json_to_string(VaultAdoptResult{std::nullopt, true, "tidy"}),
       R"({"expiresAt":null,"helloOff":true,"tidyUp":"tidy"})"},
      {"hello", json_to_string(HelloStatus{true, false}), R"({"supported":true,"enabled":false})"},
      {"vault settings", json_to_string(VaultSettings{15}), R"({"unlockMinutes":15})"},
      {"vault key", json_to_string(VaultKeyInfo{"k1", true, false, true}),
       R"({"keyId":"k1","hasVault":true,"own":false,"asks":true})"},
      {"no key on the drive", json_to_string(std::optional<VaultKeyInfo>{}), "null"},
      {"unvault", json_to_string(UnvaultResult{bare_note(), 2}),
       R"({"note":)" + bare_note_text() + R"(,"picturesDropped":2})"},
      {"seal", json_to_string(SealResult{bare_note(), true}),
       R"({"note":)" + bare_note_text() + R"(,"backupNotRefreshed":true})"},
      {"seal batch", json_to_string(SealBatchResult{3, false}), R"({"count":3,"backupNotRefreshed":false})"},
  });
}

TEST(VaultAnswers, RevealAnswersABareStringAndZeroesThePlainText) {
  std::string plain = kAwkwardLabel + std::string(200, 'k');  // on the heap, not in the string object
  const char* buffer = plain.data();
  const std::size_t capacity = plain.capacity();

  const SecretText answer = vault_reveal_answer(std::move(plain));

  EXPECT_EQ(answer.view(), json_quote(kAwkwardLabel + std::string(200, 'k')));
  EXPECT_TRUE(plain.empty());  // NOLINT(bugprone-use-after-move): the function wipes it in place
  ASSERT_EQ(plain.data(), buffer);
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
}

}  // namespace
}  // namespace quillory
