// The Windows Hello records and the Vault's JSON values.
#include <gtest/gtest.h>

#include "core/vault/vault_hello.h"
#include "core/vault/vault_json.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using vault_test::VaultTest;

// A valid name of 84 bytes that differs from the others only in its repeated character. Letters
// past f are fine, as validation asks for letters and digits, not hex.
std::string name_of(char c) { return std::string(kHelloCredentialPrefix) + std::string(64, c); }

// Separates two stages: whether the text parses into an Enrollment, and whether the parsed value
// then passes hello_enrollment_valid.
TEST(VaultJson, EnrollmentReading) {
  const Enrollment e{name_of('a'), std::vector<std::uint8_t>(32, 1), std::vector<std::uint8_t>(60, 255)};
  const std::string json = enrollment_to_json(e);
  EXPECT_TRUE(json.starts_with("{\"credential\":\"" + e.credential + "\",\"challenge\":[1,1,"));
  EXPECT_EQ(*json_parse_hello_enrollment(json), e);
  // When reads is false no value exists to validate, so valid is not looked at for that case.
  struct Case {
    std::string text;
    bool reads, valid;
  };
  const std::string ch = "[" + std::string(63, ',') + "]";  // not bytes: a syntax error
  // Builds an array of n numbers in which only the first can differ: bytes(3, "256") gives
  // [256,0,0]. One bad element is thus enough to fail a case.
  auto bytes = [](int n, std::string first = "0") {
    std::string s = "[" + first;
    for (int i = 1; i < n; ++i) s += ",0";
    return s + "]";
  };
  const std::string prefix = std::string(kHelloCredentialPrefix);
  // The bare prefix is the shortest valid name. The array form and an unknown key both read. A
  // 31-byte challenge, a space or an underscore in the name reads but is not valid, while 256,
  // 1.5, a missing field and a repeated field already fail the reading.
  const Case cases[] = {
      {"{\"credential\":\"" + prefix + "\",\"challenge\":" + bytes(32) + ",\"wrapped\":" + bytes(60) + "}", true, true},
      {"[\"" + prefix + "x\"," + bytes(32) + "," + bytes(60) + "]", true, true},
      {"{\"x\":1,\"credential\":\"" + prefix + "\",\"challenge\":" + bytes(32) + ",\"wrapped\":" + bytes(60) + "}", true,
       true},
      {"{\"credential\":\"" + prefix + "\",\"challenge\":" + bytes(31) + ",\"wrapped\":" + bytes(60) + "}", true, false},
      {"{\"credential\":\"" + prefix + "a b\",\"challenge\":" + bytes(32) + ",\"wrapped\":" + bytes(60) + "}", true,
       false},
      {"{\"credential\":\"" + prefix + "a_b\",\"challenge\":" + bytes(32) + ",\"wrapped\":" + bytes(60) + "}", true,
       false},
      {"{\"credential\":\"" + prefix + "\",\"challenge\":" + bytes(32, "256") + ",\"wrapped\":" + bytes(60) + "}",
       false, false},
      {"{\"credential\":\"" + prefix + "\",\"challenge\":" + bytes(32, "1.5") + ",\"wrapped\":" + bytes(60) + "}",
       false, false},
      {"{\"credential\":\"" + prefix + "\",\"challenge\":" + bytes(32) + "}", false, false},
      {"{\"credential\":\"" + prefix + "\",\"credential\":\"" + prefix + "\",\"challenge\":" + bytes(32) +
           ",\"wrapped\":" + bytes(60) + "}",
       false, false},
      {ch, false, false},
  };
  for (const Case& c : cases) {
    auto r = json_parse_hello_enrollment(c.text);
    EXPECT_EQ(r.has_value(), c.reads) << c.text;
    if (r) {
      EXPECT_EQ(hello_enrollment_valid(*r), c.valid) << c.text;
    }
  }
}

// The list parsers drop bad items one by one and keep the newest of the rest; the retired key list
// instead fails as a whole on a wrong shape, and drops single pairs only for bad Base64.
TEST(VaultJson, ListsKeepOnlyWhatPasses) {
  // The number, the null and the name without the full prefix go; only the valid name stays.
  EXPECT_EQ(hello_stale_list_parse("[1,\"" + name_of('b') + "\",null,\"VaultHello.x\"]"),
            std::vector<std::string>{name_of('b')});
  std::string ten = "[";
  // Ten names, a to j, are two over the limit of 8, so a and b are dropped and c comes first.
  for (char c = 'a'; c < 'k'; ++c) ten += std::string(c == 'a' ? "" : ",") + "\"" + name_of(c) + "\"";
  ten += "]";
  auto stale = hello_stale_list_parse(ten);
  ASSERT_EQ(stale.size(), 8u);
  EXPECT_EQ(stale.front(), name_of('c'));
  // Spaces between tokens are valid JSON, so it is the length above 4096 that empties this list.
  EXPECT_TRUE(hello_stale_list_parse("[\"" + name_of('a') + "\"" + std::string(4100, ' ') + "]").empty());

  // Out go a number, an id with a hyphen and an id of 65 characters, one over the limit.
  EXPECT_EQ(vault_keys_kept_parse("[7,\"ab-cd\",\"x\",\"" + std::string(65, 'a') + "\"]"),
            std::vector<std::string>{"x"});
  std::string twenty = "[";
  // Of k0 to k19 the last 16 stay, so k4 is the first.
  for (int i = 0; i < 20; ++i) twenty += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\"";
  auto kept = vault_keys_kept_parse(twenty + "]");
  ASSERT_EQ(kept.size(), 16u);
  EXPECT_EQ(kept.front(), "k4");

  // The second entry has one string instead of two, which also costs the good first entry.
  EXPECT_TRUE(vault_retired_list_parse("[[\"a\",\"AAAA\"],[\"b\"]]").empty());
  EXPECT_TRUE(vault_retired_list_parse("[]").empty());
  EXPECT_FALSE(vault_retired_list_well_formed("{}"));
  // Undecodable pairs go; the others stay in order; an empty text decodes.
  auto keys = vault_retired_list_parse("[[\"a\",\"AQI=\"],[\"b\",\"AQI\"],[\"c\",\"AQJ=\"],[\"d\",\"\"]]");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key_id, "a");
  EXPECT_EQ(keys[0].wrapped, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(keys[1].key_id, "d");
  EXPECT_EQ(vault_retired_list_json({{"a", {1, 2}}}), "[[\"a\",\"AQI=\"]]");
}

class VaultHelloTest : public VaultTest {};

// Follows one enrollment from creation through unlocking to deletion, with the refusals on the
// way. The steps share one store, so their order matters.
TEST_F(VaultHelloTest, EnableUnlockAndDelete) {
  const auto challenge = hello_new_challenge();
  const std::string name = hello_credential_name_for(challenge);
  EXPECT_EQ(name.size(), 84u);
  SecretBytes hello_key(32);
  ASSERT_TRUE(vault_random_bytes(hello_key.span()));
  ASSERT_TRUE(hello_record_enable_shim(store(), *session_, name, hello_key.span(), challenge));
  auto record = hello_record_read_shim(store());
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->credential, name);

  auto unlocked = vault_unlock_with_hello(store(), **record, hello_key.span(), 15);
  ASSERT_TRUE(unlocked) << unlocked.error().display();
  EXPECT_EQ(vault_session_key_id(*unlocked->session), key_id_);

  // A wrong Hello key cannot open the wrapped master key, which is reported as vault_corrupt.
  SecretBytes other(32);
  ASSERT_TRUE(vault_random_bytes(other.span()));
  EXPECT_EQ(vault_unlock_with_hello(store(), **record, other.span(), 15).error().code(), ErrorCode::vault_corrupt);
  // One flipped challenge bit keeps the record well formed, yet it is refused as vault_locked even
  // with the right Hello key.
  Enrollment changed = **record;
  changed.challenge[0] ^= 1;
  EXPECT_EQ(vault_unlock_with_hello(store(), changed, hello_key.span(), 15).error().code(), ErrorCode::vault_locked);

  // A valid but different name must leave the stored record in place.
  EXPECT_EQ(hello_record_delete(store(), name_of('z')).error().code(), ErrorCode::vault_locked);
  EXPECT_TRUE(*hello_record_exists(store()));
  ASSERT_TRUE(hello_record_delete(store(), name));
  EXPECT_FALSE(*hello_record_exists(store()));

  // A session without its key cannot enroll, and the refused attempt leaves no record behind.
  vault_session_forget_key(*session_);
  EXPECT_EQ(hello_record_enable_shim(store(), *session_, name, hello_key.span(), challenge).error().code(),
            ErrorCode::vault_locked);
  EXPECT_FALSE(*hello_record_exists(store()));
}

TEST_F(VaultHelloTest, DamagedRecordsAndTheStaleList) {
  // The text is good JSON with a valid name, but the padding takes it over 4096 bytes. The record
  // read therefore fails, and the name read finds nothing.
  exec("INSERT INTO settings (key, json) VALUES ('windowsHello', ?1)",
       {"{\"credential\":\"" + name_of('a') + "\",\"pad\":\"" + std::string(4096, 'x') + "\"}"});
  EXPECT_EQ(hello_record_read_shim(store()).error().code(), ErrorCode::vault_corrupt);
  EXPECT_FALSE(*hello_credential_name_shim(store()));
  // No name can be read from the over-long row, so the mismatch check does not apply and even an
  // unrelated name deletes it.
  ASSERT_TRUE(hello_record_delete(store(), name_of('q')));  // a damaged record goes

  // The empty arrays make the enrollment invalid, but the name can still be read, so forgetting
  // can move it to the stale list.
  exec("INSERT INTO settings (key, json) VALUES ('windowsHello', ?1)",
       {"{\"credential\":\"" + name_of('a') + "\",\"challenge\":[],\"wrapped\":[]}"});
  exec("INSERT INTO settings (key, json) VALUES ('windowsHelloStale', ?1)",
       {"[\"" + name_of('a') + "\",\"" + name_of('b') + "\"]"});
  // Name a is already first in the list; forgetting moves it to the end instead of adding it
  // twice.
  ASSERT_TRUE(store_write(store(), [](Connection& c) { return hello_forget_in_tx(c); }));
  EXPECT_EQ(*hello_stale_list_read(store()), (std::vector<std::string>{name_of('b'), name_of('a')}));
  EXPECT_FALSE(*hello_record_exists(store()));
  // Name c is not in the list and is ignored; b is dropped and a remains.
  ASSERT_TRUE(hello_stale_list_write(store(), {name_of('b'), name_of('c')}));
  EXPECT_EQ(*hello_stale_list_read(store()), std::vector<std::string>{name_of('a')});
}

}  // namespace
}  // namespace quillory
