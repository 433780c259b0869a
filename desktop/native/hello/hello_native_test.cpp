#include "desktop/native/hello/hello_native.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "desktop/native/hello/private_session_test_support.h"
#include "desktop/native/hello/secret_service.h"

namespace quillory::native {
namespace {

testing::PrivateSession* session = nullptr;

class KeyringEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { session = new testing::PrivateSession(); }
  void TearDown() override {
    delete session;
    session = nullptr;
  }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

struct FakeVerifier final : UserVerifier {
  bool known = true;
  Verdict verdict = Verdict::authorized;
  int asked = 0;
  bool action_known() override { return known; }
  Verdict verify(const void*) override {
    ++asked;
    return verdict;
  }
};

class HelloNative : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session->start_keyring()) GTEST_SKIP() << session->why();
  }
  int call(int op, const std::u16string& name, std::array<std::uint8_t, 32>* out = nullptr) {
    static const int window = 1;
    return hello_native_with(verifier, op, &window, name.c_str(), challenge.data(), out ? out->data() : key.data());
  }
  FakeVerifier verifier;
  std::array<std::uint8_t, 32> challenge{1, 2, 3};
  std::array<std::uint8_t, 32> key{};
};

TEST_F(HelloNative, EnrolThenSignGivesTheSameKeyAndDeleteForgetsIt) {
  const std::u16string name = u"Quillory.VaultHello.test-one";
  ASSERT_EQ(call(0, u""), 0);
  std::array<std::uint8_t, 32> first{}, second{};
  ASSERT_EQ(call(1, name, &first), 0);
  EXPECT_EQ(call(1, name), 4) << "an existing secret is never replaced";
  ASSERT_EQ(call(2, name, &second), 0);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
  challenge[0] = 9;
  ASSERT_EQ(call(2, name, &second), 0);
  EXPECT_NE(first, second) << "the key follows the challenge";
  EXPECT_EQ(call(3, name), 0);
  EXPECT_EQ(call(3, name), 0) << "a missing item counts as deleted";
  EXPECT_EQ(call(2, name), 3);
}

TEST_F(HelloNative, VerdictsAndMissingPiecesMapToTheirCodes) {
  const std::u16string name = u"Quillory.VaultHello.test-two";
  verifier.verdict = UserVerifier::Verdict::dismissed;
  EXPECT_EQ(call(1, name), 2);
  verifier.verdict = UserVerifier::Verdict::denied;
  EXPECT_EQ(call(2, name), 2);
  EXPECT_TRUE(std::holds_alternative<SecretOutcome>(secret_service_lookup("Quillory.VaultHello.test-two")))
      << "a refused enrolment stores nothing";
  verifier.verdict = UserVerifier::Verdict::authorized;
  EXPECT_EQ(hello_native_with(verifier, 1, nullptr, name.c_str(), challenge.data(), key.data()), 4) << "no window";
  const int asked = verifier.asked;
  verifier.known = false;
  EXPECT_EQ(call(0, u""), 1);
  EXPECT_EQ(call(2, name), 1);
  EXPECT_EQ(verifier.asked, asked) << "no prompt without the action";
}

}  // namespace
}  // namespace quillory::native
