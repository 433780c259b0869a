/*
 * Exercises the secret item functions and SecretServiceCredentials against a keyring on a private
 * session bus, skipping where the bus or keyring cannot be had. The two tests share that session
 * and depend on their order: the first needs a bus with no keyring yet, while the second starts
 * one, stores, reads and clears items, and ends by locking the default collection. A test that
 * needs an unlocked keyring cannot simply be added after them.
 */
#include "desktop/platform/secrets/secret_service.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include "desktop/native/hello/private_session_test_support.h"
#include "desktop/platform/secrets/credential_store.h"

namespace quillory::desktop {
namespace {

using native::testing::PrivateSessionEnvironment;
// Registered during static initialisation, before any test runs. GoogleTest takes ownership, so
// nothing here may delete it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);

// Borrows the characters, so the text must outlive the span; the literals passed below do.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text(const SecretBytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Locks the default collection, as a screen lock or a logout would.
void lock_default_collection() {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
  // A failed ASSERT returns from this helper only; the calling test records the failure and
  // carries on.
  ASSERT_NE(service, nullptr);
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  (void)secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr);
  // Frees the list's nodes but not the collection they point to, which is released on its own.
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
}

// First, before any test starts the keyring on the private bus: with no
// Secret Service there, a write says no keyring runs rather than failing.
TEST(SecretService, AWriteWithNoKeyringRunningSaysSo) {
  if (!PrivateSessionEnvironment::session().bus_ok()) GTEST_SKIP() << PrivateSessionEnvironment::session().why();
  if (secret_service_reachable()) GTEST_SKIP() << "a keyring already runs on the test's bus";
  SecretServiceCredentials store("svc");
  EXPECT_EQ(store.set("device/onedrive", bytes("saved")), CredentialWrite::no_keyring);
  EXPECT_FALSE(store.get("device/onedrive"));
}

// One test: the last step locks the keyring for the rest of the program.
TEST(SecretService, ItemsRoundTripAndALockedKeyringFailsWithoutAPrompt) {
  if (!PrivateSessionEnvironment::session().start_keyring()) GTEST_SKIP() << PrivateSessionEnvironment::session().why();
  static const SecretItemSchema schema("com.tallowmere.quillory.Test", {"service", "user"});
  const SecretAttributes a = {{"service", "svc"}, {"user", "u1"}};
  const SecretAttributes b = {{"service", "svc"}, {"user", "u2"}};
  // Each pass must leave both items cleared, since the second pass starts by expecting `missing`
  // for u1.
  for (auto prompt : {SecretPrompt::allowed, SecretPrompt::never}) {
    EXPECT_EQ(std::get<SecretOutcome>(secret_item_lookup(schema, a, prompt)), SecretOutcome::missing);
    ASSERT_EQ(secret_item_store(schema, a, "label", bytes("one"), prompt), SecretOutcome::done);
    ASSERT_EQ(secret_item_store(schema, b, "label", bytes("two"), prompt), SecretOutcome::done);
    EXPECT_EQ(text(std::get<SecretBytes>(secret_item_lookup(schema, a, prompt))), "one");
    // Same attributes as "one", so this replaces that item rather than adding a second.
    ASSERT_EQ(secret_item_store(schema, a, "label", bytes("uno"), prompt), SecretOutcome::done);
    EXPECT_EQ(text(std::get<SecretBytes>(secret_item_lookup(schema, a, prompt))), "uno");
    EXPECT_EQ(secret_item_clear(schema, a, prompt), SecretOutcome::done);
    EXPECT_EQ(secret_item_clear(schema, a, prompt), SecretOutcome::done);
    EXPECT_EQ(std::get<SecretOutcome>(secret_item_lookup(schema, a, prompt)), SecretOutcome::missing);
    // Clearing u1 must leave u2 alone although both share the service "svc".
    EXPECT_EQ(text(std::get<SecretBytes>(secret_item_lookup(schema, b, prompt))), "two");
    EXPECT_EQ(secret_item_clear(schema, b, prompt), SecretOutcome::done);
  }

  SecretServiceCredentials store("svc");
  // Saved while still unlocked, so the empty read after locking comes from the lock and not from a
  // missing item.
  ASSERT_EQ(store.set("device/onedrive", bytes("saved")), CredentialWrite::done);
  lock_default_collection();
  EXPECT_FALSE(store.get("device/onedrive"));
  EXPECT_EQ(store.set("device/drive", bytes("x")), CredentialWrite::failed);
  EXPECT_FALSE(store.remove("device/onedrive"));
}

}  // namespace
}  // namespace quillory::desktop
