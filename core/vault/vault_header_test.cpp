/*
 * Checks the header readers against a real test store, opened anew for each test. The fixture
 * writes one sound row, optionally with a single column replaced, and its small wrappers run each
 * reader through store_read. The tests go from no row, to a sound row, to damaged columns, and end
 * with the comparison between a session's key id and the stored one. put_header inserts and does
 * not replace, so a test that needs a second row calls clear_header first.
 */
#include "core/vault/vault_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

// 32 characters, the length of the ids vault_new_key_id makes.
const std::string kKeyId(32, 'e');

class VaultHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts.has_value()) << ts.error().display();
    // The store sits in an optional because it exists only once open has succeeded; the assertion
    // above stops SetUp before an error is dereferenced.
    ts_.emplace(std::move(*ts));
  }
  const Store& store() const { return ts_->store(); }

  // A header row; `column` = `value` replaces one of the sound values.
  void put_header(const std::string& column = "", SqlValue value = {}) {
    const std::string sql =
        "INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, created_at, changed_at, "
        "key_id, generation) VALUES (1, ?1, 65536, 3, 1, ?2, ?3, 'x', 'x', ?4, 7)";
    auto r = store_read(store(), [&](Connection& c) -> Status {
      // The sizes follow the sealed form: the wrapped key is 12 + 32 + 16 = 60 bytes and the check
      // value 12 + 12 + 16 = 40. Each blob has its own fill byte, so a reader that mixes up
      // columns is caught.
      auto n = execute(c, sql, {Bytes(16, 1), Bytes(60, 2), Bytes(40, 3), kKeyId});
      if (!n) return fail(core_error_from_sqlite(std::move(n.error())));
      if (column.empty()) return {};
      // A column name cannot be a bound parameter, so it is joined into the SQL, while the value
      // is bound and keeps its own type.
      auto u = execute(c, "UPDATE vault_header SET " + column + " = ?1", {value});
      if (!u) return fail(core_error_from_sqlite(std::move(u.error())));
      return {};
    });
    ASSERT_TRUE(r.has_value()) << r.error().display();
  }
  void clear_header() {
    auto r = store_read(store(), [](Connection& c) { return core_result(execute(c, "DELETE FROM vault_header", {})); });
    ASSERT_TRUE(r.has_value());
  }

  Result<std::optional<VaultHeader>> read() {
    return store_read(store(), [](Connection& c) { return vault_header_read(c); });
  }
  Result<std::optional<std::string>> key_id() {
    return store_read(store(), [](Connection& c) { return vault_header_key_id(c); });
  }
  Status current_key_id(const VaultSession& s) {
    return store_read(store(), [&](Connection& c) { return vault_current_key_id(c, s); });
  }

 private:
  std::optional<TestStore> ts_;
};

TEST_F(VaultHeaderTest, NoRowMeansNotSetUp) {
  // An absent row is an answer, not a failure: all three readers must succeed and report none or
  // false.
  auto h = read();
  ASSERT_TRUE(h.has_value());
  EXPECT_FALSE(h->has_value());
  auto status = vault_status_read(store());
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(*status);
  auto id = key_id();
  ASSERT_TRUE(id.has_value());
  EXPECT_FALSE(id->has_value());
}

TEST_F(VaultHeaderTest, ReadsEveryColumnOfTheRow) {
  put_header();
  auto h = read();
  ASSERT_TRUE(h.has_value() && h->has_value()) << (h ? "no row" : h.error().display());
  const VaultHeader& v = **h;
  EXPECT_EQ(v.salt, Bytes(16, 1));
  EXPECT_EQ(v.m_cost_kib, 65536u);
  EXPECT_EQ(v.t_cost, 3u);
  EXPECT_EQ(v.p_cost, 1u);
  EXPECT_EQ(v.wrapped_mk, Bytes(60, 2));
  EXPECT_EQ(v.kcv, Bytes(40, 3));
  EXPECT_EQ(v.key_id, kKeyId);
  EXPECT_EQ(v.generation, 7);
  auto status = vault_status_read(store());
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(*status);
  auto id = key_id();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, std::optional<std::string>(kKeyId));

  // A NULL key id differs from a missing row for vault_header_read, which still returns the
  // header, but vault_header_key_id gives none for both.
  clear_header();
  put_header("key_id", nullptr);
  h = read();
  ASSERT_TRUE(h.has_value() && h->has_value());
  EXPECT_FALSE((*h)->key_id.has_value());
  auto none = key_id();
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value()) << "a NULL key id reads as none";
}

TEST_F(VaultHeaderTest, DamagedColumnsAreVaultCorruptNotACrash) {
  struct Case {
    const char* column;
    SqlValue value;
  };
  // Numbers outside 32 unsigned bits and values of the wrong type must end alike. 4294967296 is
  // 2^32, one more than the largest value that fits, so a reader that merely cut it down would see
  // 0 and miss the damage.
  const Case cases[] = {
      {"m_cost_kib", std::int64_t{-1}},
      {"m_cost_kib", std::int64_t{4294967296}},
      {"t_cost", std::int64_t{-5}},
      {"p_cost", std::int64_t{1} << 40},
      {"p_cost", 1.5},
      {"t_cost", "three"},
      {"salt", "not bytes"},
      {"wrapped_mk", std::int64_t{0}},
      {"kcv", "kcv"},
      {"key_id", Bytes{1, 2, 3}},
      {"generation", "seven"},
  };
  for (const auto& c : cases) {
    clear_header();
    put_header(c.column, c.value);
    auto h = read();
    ASSERT_FALSE(h.has_value()) << c.column;
    EXPECT_EQ(h.error().code(), ErrorCode::vault_corrupt) << c.column;
  }
}

TEST_F(VaultHeaderTest, CurrentKeyIdNeedsAnUnlockedSessionHoldingTheHeadersKey) {
  const Timestamp now = time_now_ms();
  // The default argument is evaluated at each call, so a holder made without a time counts as
  // unlocked just then.
  auto holder = [&](std::optional<std::string> id, Timestamp unlocked_at = time_now_ms()) {
    return vault_session_new(SecretBytes(kVaultKeySize), std::move(id), unlocked_at, 15);
  };

  auto matching = holder(kKeyId);
  // Without a row there is no stored id to compare, and vault_current_key_id treats that as a
  // mismatch.
  EXPECT_FALSE(current_key_id(*matching).has_value()) << "no header row";
  EXPECT_EQ(current_key_id(*matching).error().code(), ErrorCode::vault_locked) << "never vault_not_set_up";

  put_header();
  EXPECT_TRUE(current_key_id(*matching).has_value());

  auto forgotten = holder(kKeyId);
  vault_session_forget_key(*forgotten);
  struct Case {
    const char* what;
    std::shared_ptr<VaultSession> session;
  };
  // The last two rows carry the matching key id, so their refusal has to come from the session's
  // state. An unlock time 20 minutes back has outlived the 15 that holder passes.
  const Case cases[] = {
      {"another key id", holder(std::string(32, 'f'))},
      {"no key id", holder(std::nullopt)},
      {"run out", holder(kKeyId, now - std::chrono::minutes{20})},
      {"key forgotten", forgotten},
  };
  for (const auto& c : cases) {
    auto r = current_key_id(*c.session);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code(), ErrorCode::vault_locked) << c.what;
  }

  // The second value holds the very bytes of the session's key id, but as a blob. Reading it as
  // text fails with vault_corrupt, which vault_current_key_id turns into vault_locked; the NULL
  // gets there by the missing id instead.
  for (SqlValue stored : {SqlValue(nullptr), SqlValue(Bytes(kKeyId.begin(), kKeyId.end()))}) {
    clear_header();
    put_header("key_id", stored);
    auto r = current_key_id(*matching);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code(), ErrorCode::vault_locked) << "a stored key id that is NULL or not text";
  }
}

}  // namespace
}  // namespace quillory
