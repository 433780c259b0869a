/*
 * Checks the vault file's writer and reader against each other and against fixed bytes. Most tests
 * start from one valid JSON object, change a single member and parse the dumped text, so that a
 * refusal can be put down to that change. The retired list is also read directly, because its bad
 * items are dropped without an error that a whole-file parse could show.
 */
#include "core/vault/vault_sync_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/attachments/base64.h"
#include "core/sync/sync_file.h"

namespace quillory {
namespace {

using nlohmann::json;

// The fill byte lets a test tell two values of the same length apart, as with the retired key's 1
// against the default 7.
std::string b64(std::size_t n, std::uint8_t fill = 7) { return base64_encode(std::vector<std::uint8_t>(n, fill)); }

// The costs sit on the lower edge for two lanes: mCostKib 16 is exactly 8 * 2, so lowering it or
// raising pCost alone breaks the file.
json valid_file() {
  return json{{"fmt", 1},           {"keyId", "Key1"},      {"generation", 3},       {"kdf", "argon2id"},
              {"mCostKib", 16},     {"tCost", 2},           {"pCost", 2},            {"madeAt", "2026-03-07T09:05:02.041Z"},
              {"salt", b64(16)},    {"wrappedMk", b64(60)}, {"kcv", b64(40)}};
}

VaultKeyRecord record() {
  // Going through text matters: the literal 3 is a signed number in the object built above, and
  // only parsing the dump makes it the unsigned number the reader asks for.
  auto r = sync_vault_file_parse(valid_file().dump());
  EXPECT_TRUE(r) << r.error().display();
  return *r;
}

TEST(VaultSyncFile, WritesSortedMembersAndReadsBackTheSameRecord) {
  VaultKeyRecord r = record();
  r.retired = {RetiredKey{"Old1", std::vector<std::uint8_t>(60, 1)}};
  const std::string bytes = sync_vault_file_write(r);
  // "fmt" is expected although `sync_vault_file_write` does not set it itself; it comes from
  // `sync_file_write`.
  EXPECT_EQ(bytes,
            R"({"fmt":1,"generation":3,"kcv":")" + b64(40) + R"(","kdf":"argon2id","keyId":"Key1","mCostKib":16,)" +
                R"("madeAt":"2026-03-07T09:05:02.041Z","pCost":2,"retired":[{"keyId":"Old1","wrapped":")" + b64(60, 1) +
                R"("}],"salt":")" + b64(16) + R"(","tCost":2,"wrappedMk":")" + b64(60) + R"("})");
  auto back = sync_vault_file_parse(bytes);
  ASSERT_TRUE(back);
  // Comparing the rewritten bytes covers all the members at once, without comparing the records
  // field by field.
  EXPECT_EQ(sync_vault_file_write(*back), bytes);
  r.retired.clear();
  EXPECT_EQ(sync_vault_file_write(r).find("retired"), std::string::npos);
  EXPECT_TRUE(sync_vault_file_roundtrip(r));
  r.kcv.resize(39);  // a header the file cannot carry is not published
  EXPECT_FALSE(sync_vault_file_roundtrip(r));
}

TEST(VaultSyncFile, EveryBrokenMemberFailsTheWholeFile) {
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    bool reads;
  };
  // Each edit should leave one reason to fail. pCost 65 therefore comes with mCostKib 1024, above
  // the 520 that 65 lanes need, so only the cap of 64 can refuse it. The tCost 4294967297 would
  // become a valid 1 if it were cut to 32 bits before the check.
  const Case cases[] = {
      {"64-letter key id", [](json& f) { f["keyId"] = std::string(64, 'a'); }, true},
      {"65-letter key id", [](json& f) { f["keyId"] = std::string(65, 'a'); }, false},
      {"key id with a hyphen", [](json& f) { f["keyId"] = "a-b"; }, false},
      {"generation 0", [](json& f) { f["generation"] = 0; }, true},
      {"generation above int64", [](json& f) { f["generation"] = 9223372036854775808ULL; }, false},
      {"negative generation", [](json& f) { f["generation"] = -1; }, false},
      {"fractional generation", [](json& f) { f["generation"] = 1.5; }, false},
      {"capital Argon2id", [](json& f) { f["kdf"] = "Argon2id"; }, false},
      {"mCostKib 8 with pCost 2", [](json& f) { f["mCostKib"] = 8; }, false},
      {"tCost 0", [](json& f) { f["tCost"] = 0; }, false},
      {"pCost 65", [](json& f) { f["pCost"] = 65; f["mCostKib"] = 1024; }, false},
      {"mCostKib 1048577", [](json& f) { f["mCostKib"] = 1048577; }, false},
      {"missing tCost", [](json& f) { f.erase("tCost"); }, false},
      {"cost beyond 32 bits", [](json& f) { f["tCost"] = 4294967297ULL; }, false},
      {"bad madeAt", [](json& f) { f["madeAt"] = "yesterday"; }, false},
      {"salt of 7 bytes", [](json& f) { f["salt"] = b64(7); }, false},
      {"salt of 65 bytes", [](json& f) { f["salt"] = b64(65); }, false},
      {"wrappedMk of 59 bytes", [](json& f) { f["wrappedMk"] = b64(59); }, false},
      {"kcv without padding", [](json& f) {
         // 40 bytes encode to 56 characters ending in two "=", so stripping them really changes
         // the text. A 60-byte value has no padding and would prove nothing here.
         std::string s = b64(40);
         while (s.back() == '=') s.pop_back();
         f["kcv"] = s;
       }, false},
      {"retired not an array", [](json& f) { f["retired"] = "x"; }, true},
  };
  for (const auto& c : cases) {
    json f = valid_file();
    c.edit(f);
    auto r = sync_vault_file_parse(f.dump());
    EXPECT_EQ(bool(r), c.reads) << c.what;
    if (!r) {
      EXPECT_EQ(r.error().code(), ErrorCode::invalid_input) << c.what;
    }
  }
  // A newer format needs its own code, kept apart from the `invalid_input` of the cases above.
  json newer = valid_file();
  newer["fmt"] = 2;
  auto too_new = sync_vault_file_parse(newer.dump());
  ASSERT_FALSE(too_new);
  EXPECT_EQ(too_new.error().code(), ErrorCode::sync_too_new);
}

TEST(VaultSyncFile, SizeLimitAndRetiredItems) {
  json f = valid_file();
  f["pad"] = "";
  // Measured with the empty "pad" already in place, so each space added later makes the text
  // exactly one byte longer. The first parse gets 65,536 bytes and the second 65,537. The first
  // also shows that an unknown member is ignored.
  const std::size_t base = f.dump().size();
  f["pad"] = std::string(kVaultFileMaxBytes - base, ' ');
  EXPECT_TRUE(sync_vault_file_parse(f.dump()));
  f["pad"] = std::string(kVaultFileMaxBytes - base + 1, ' ');
  EXPECT_FALSE(sync_vault_file_parse(f.dump()));

  auto item = [](int i) { return json{{"keyId", "K" + std::to_string(i)}, {"wrapped", b64(60)}}; };
  json seventy = json::array();
  for (int i = 0; i < 70; ++i) seventy.push_back(item(i));
  EXPECT_EQ(sync_vault_retired_read(&seventy).size(), 64U);
  json broken = json::array();
  for (int i = 0; i < 65; ++i) broken.push_back(item(i));
  broken[2]["wrapped"] = b64(61);
  auto read = sync_vault_retired_read(&broken);
  ASSERT_EQ(read.size(), 63U);  // the 3rd skipped, the 65th never looked at
  // Ids start at K0, so the 64th and last item looked at is K63.
  EXPECT_EQ(read.back().key_id, "K63");
}

}  // namespace
}  // namespace quillory
