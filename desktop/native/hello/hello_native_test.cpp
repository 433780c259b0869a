/*
 * Exercises the operations against a real Secret Service on a private bus, while a fake verifier
 * supplies the user's answer and counts how often it was asked. The global environment makes the
 * bus before the first test, and the fixture starts the keyring on it or skips. The keyring
 * outlives each test, so the tests use separate credential names and delete what they enrolled.
 * The mapping of polkit's answer is tested apart, with no bus.
 */
#include "desktop/native/hello/hello_native.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "desktop/native/hello/polkit_verifier.h"
#include "desktop/native/hello/private_session_test_support.h"
#include "desktop/native/hello/secret_service.h"

namespace quillory::native {
namespace {

// Set by the environment below for the length of the run; null before and after it, so static
// initialisers must not use it.
testing::PrivateSession* session = nullptr;

class KeyringEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { session = new testing::PrivateSession(); }
  void TearDown() override {
    delete session;
    session = nullptr;
  }
};
// Registering from a namespace-scope initialiser gets the environment in place before the tests
// run. GoogleTest owns the object and deletes it, so nothing here does.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

struct FakeVerifier final : UserVerifier {
  bool known = true;
  Verdict verdict = Verdict::authorized;
  // Lets a test prove that an operation answered without a prompt, by comparing the count before
  // and after.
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
    // The first call starts the daemon and later ones find it running, so only one test pays for
    // the start. A machine without the daemons skips these tests and does not fail them.
    if (!session->start_keyring()) GTEST_SKIP() << session->why();
  }
  int call(int op, const std::u16string& name, std::array<std::uint8_t, 32>* out = nullptr) {
    // The window only has to be non-null here, since the fake verifier ignores it; the address of
    // any object will do.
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
  // The verifier would say yes, so the 4 can only come from the secret found by the lookup.
  EXPECT_EQ(call(1, name), 4) << "an existing secret is never replaced";
  ASSERT_EQ(call(2, name, &second), 0);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
  // Changes the first challenge byte from 1 to 9 while the stored secret stays, so a different key
  // can only come from the challenge.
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
  // The lookup's result holds a SecretOutcome when there is no secret to give, and SecretBytes
  // when there is.
  EXPECT_TRUE(std::holds_alternative<SecretOutcome>(secret_service_lookup("Quillory.VaultHello.test-two")))
      << "a refused enrolment stores nothing";
  verifier.verdict = UserVerifier::Verdict::authorized;
  ASSERT_EQ(call(1, name), 0);
  for (auto verdict : {UserVerifier::Verdict::denied, UserVerifier::Verdict::dismissed}) {
    verifier.verdict = verdict;
    EXPECT_EQ(call(2, name), 2);
  }
  verifier.verdict = UserVerifier::Verdict::unavailable;
  EXPECT_EQ(call(2, name), 1) << "no agent to ask";
  verifier.verdict = UserVerifier::Verdict::authorized;
  // With the name free again, the 4 expected next comes from the null window and not from an
  // existing secret.
  ASSERT_EQ(call(3, name), 0);
  EXPECT_EQ(hello_native_with(verifier, 1, nullptr, name.c_str(), challenge.data(), key.data()), 4) << "no window";
  const int asked = verifier.asked;
  // The secret is already deleted, so signing would answer 3 if it got as far as the lookup; the 1
  // shows that availability is tested first.
  verifier.known = false;
  EXPECT_EQ(call(0, u""), 1);
  EXPECT_EQ(call(2, name), 1);
  EXPECT_EQ(verifier.asked, asked) << "no prompt without the action";
}

// The name's secret is looked up first: a missing one (signing) or one
// already there (enrolling) answers at once, and nobody is asked.
TEST_F(HelloNative, TheCredentialIsLookedUpBeforeTheUserIsAsked) {
  const std::u16string kept = u"Quillory.VaultHello.test-kept";
  ASSERT_EQ(call(1, kept), 0);
  struct Case {
    const char* what;
    int op;
    std::u16string name;
    int code;
  };
  const Case cases[] = {{"signing with a missing secret", 2, u"Quillory.VaultHello.test-gone", 3},
                        {"enrolling a name that has one", 1, kept, 4}};
  for (const auto& c : cases) {
    // Run with both verdicts because asking first would show: a denial would turn the expected 3
    // or 4 into 2.
    for (auto verdict : {UserVerifier::Verdict::authorized, UserVerifier::Verdict::denied}) {
      verifier.verdict = verdict;
      const int asked = verifier.asked;
      EXPECT_EQ(call(c.op, c.name), c.code) << c.what;
      EXPECT_EQ(verifier.asked, asked) << c.what << ": the user was asked first";
    }
  }
  verifier.verdict = UserVerifier::Verdict::authorized;
  EXPECT_EQ(call(3, kept), 0);
}

TEST(PolkitVerdict, AChallengeNoAgentTookUpIsUnavailable) {
  using V = UserVerifier::Verdict;
  struct Case {
    bool authorized, challenge, dismissed;
    V verdict;
  };
  // The third row has both flags set, a challenge and a dismissal: the user closed the prompt, so
  // dismissed must win over unavailable. The last row, with no flag at all, is a plain denial.
  const Case cases[] = {{true, false, false, V::authorized}, {false, false, true, V::dismissed},
                        {false, true, true, V::dismissed},   {false, true, false, V::unavailable},
                        {false, false, false, V::denied}};
  for (const auto& c : cases) {
    EXPECT_EQ(polkit_verdict(c.authorized, c.challenge, c.dismissed), c.verdict)
        << c.authorized << c.challenge << c.dismissed;
  }
}

// Points the keyring's "default" alias at a collection ("/": none).
bool set_default_alias(const char* collection) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                            "org.freedesktop.Secret.Service", "SetAlias",
                                            g_variant_new("(so)", "default", collection), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  // Drops only this function's reference; g_bus_get_sync hands out a connection shared across the
  // process.
  g_object_unref(bus);
  if (r != nullptr) g_variant_unref(r);
  const bool ok = error == nullptr;
  g_clear_error(&error);
  return ok;
}

// A keyring with no default collection (and nobody to answer the prompt
// that would make one) cannot keep a new secret: enrolling fails and says why.
TEST_F(HelloNative, AKeyringThatCannotKeepTheSecretSaysWhy) {
  ASSERT_TRUE(set_default_alias("/"));
  const std::u16string name = u"Quillory.VaultHello.test-unkept";
  std::string why;
  const int code = hello_native_with(verifier, 1, &verifier, name.c_str(), challenge.data(), key.data(), &why);
  // Put back before the results are checked, because the second enrolment below needs a default
  // collection, as do other tests on the same keyring.
  EXPECT_TRUE(set_default_alias("/org/freedesktop/secrets/collection/login"));
  EXPECT_NE(code, 0);
  EXPECT_NE(why.find("the keyring has no default collection"), std::string::npos) << why;
  EXPECT_EQ(key, (std::array<std::uint8_t, 32>{})) << "no key without a kept secret";

  // Starts non-empty so that the check proves the call clears the string, and not merely that it
  // leaves it alone.
  std::string none = "stale";
  ASSERT_EQ(hello_native_with(verifier, 1, &verifier, name.c_str(), challenge.data(), key.data(), &none), 0);
  EXPECT_EQ(none, "") << "a kept secret leaves no reason";
  EXPECT_EQ(call(3, name), 0);
}

}  // namespace
}  // namespace quillory::native
