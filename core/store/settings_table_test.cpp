/*
 * Tests the reads, writes and patches of the settings table against a real store in a temporary
 * folder. Rows are mostly planted and inspected with the base fixture's plain SQL helpers, so that
 * the functions are checked against what the table holds. The local read helpers run inside
 * store_read, while set_flag goes through settings_patch, which opens its own write transaction.
 * The cases cover damaged values, exact storage, refused edits and patches from several threads.
 */
#include "core/store/settings_table.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

class SettingsTest : public testing_settings::SettingsStore {
 protected:
  std::optional<nlohmann::json> read_value(const std::string& key) {
    auto r = store_read(store(), [&](Connection& c) { return settings_read_value(c, key); });
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }
  nlohmann::json read_object(const std::string& key) {
    auto r = store_read(store(), [&](Connection& c) { return settings_read_object(c, key); });
    EXPECT_TRUE(r.has_value());
    // A failed read gives JSON null, which equals none of the expected objects and so cannot pass
    // for the empty object of a damaged row.
    return r ? *r : nlohmann::json();
  }
  // A record with one boolean field per name, each defaulting to false.
  static std::map<std::string, bool> flags(const nlohmann::json& object) {
    std::map<std::string, bool> out;
    // A member that is not a boolean reads as false, so an unknown member such as an object under
    // "zeta" does not fail the read back.
    for (const auto& [k, v] : object.items()) out[k] = v.is_boolean() && v.get<bool>();
    return out;
  }
  Result<std::map<std::string, bool>> set_flag(const std::string& name, bool on) {
    return settings_patch(
        store(), "general",
        [&](nlohmann::json& object) -> Status {
          object[name] = on;
          return {};
        },
        flags);
  }
};

TEST_F(SettingsTest, ReadsOnlyWhatIsOneJsonValue) {
  EXPECT_EQ(read_value("general"), std::nullopt);
  struct Case { SqlValue stored; std::optional<nlohmann::json> value; nlohmann::json object; };
  // The blob holds the bytes of a valid object and is refused for its column type alone. The 200
  // nested arrays are well formed but too deep. The text null is a value, yet not an object, so
  // the two reads differ on it.
  const Case cases[] = {
      {"x", std::nullopt, nlohmann::json::object()},
      {"{\"a\":1} x", std::nullopt, nlohmann::json::object()},
      {"[1,2]", nlohmann::json::array({1, 2}), nlohmann::json::object()},
      {"null", nlohmann::json(nullptr), nlohmann::json::object()},
      {" {\"b\":true,\"a\":[]}\n", nlohmann::json{{"a", nlohmann::json::array()}, {"b", true}},
       nlohmann::json{{"a", nlohmann::json::array()}, {"b", true}}},
      {Bytes{'{', '}'}, std::nullopt, nlohmann::json::object()},
      {std::string(200, '[') + std::string(200, ']'), std::nullopt, nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    exec("INSERT OR REPLACE INTO settings (key, json) VALUES ('general', ?1)", {c.stored});
    EXPECT_EQ(read_value("general"), c.value);
    EXPECT_EQ(read_object("general"), c.object);
  }
}

TEST_F(SettingsTest, PutStoresTheTextUnchanged) {
  auto put = [&](std::string_view text) {
    return store_read(store(), [&](Connection& c) { return settings_put_json(c, "device_id", text); });
  };
  ASSERT_TRUE(put("\"01ARYZ6S41TSV4RRFFQ69G5FAV\""));
  // The key exists by now, so this put takes the update branch of the upsert; the odd spacing
  // shows that the text is not reformatted.
  ASSERT_TRUE(put("{ \"spaced\" : true }"));
  EXPECT_EQ(stored("device_id"), "{ \"spaced\" : true }");
}

TEST_F(SettingsTest, PatchKeepsUnknownMembersAndWritesSortedCompactJson) {
  exec("INSERT INTO settings (key, json) VALUES ('general', ?1)", {R"({ "zeta": {"keep": [1, 2.5]}, "b": 1 })"});
  auto first = set_flag("alpha", true);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->at("alpha"), true);
  EXPECT_EQ(stored("general"), R"({"alpha":true,"b":1,"zeta":{"keep":[1,2.5]}})");
  ASSERT_TRUE(set_flag("beta", true));
  // "beta" sorts after "b" because a name that is a prefix of another comes first.
  EXPECT_EQ(stored("general"), R"({"alpha":true,"b":1,"beta":true,"zeta":{"keep":[1,2.5]}})");
}

TEST_F(SettingsTest, DamagedValueIsReplacedByTheFirstPatch) {
  exec("INSERT INTO settings (key, json) VALUES ('general', '[\"not\",\"an object\"]')");
  ASSERT_TRUE(set_flag("alpha", false));
  // The array reads as an empty object, so nothing of it is left beside the new member.
  EXPECT_EQ(stored("general"), R"({"alpha":false})");
}

TEST_F(SettingsTest, RefusedPatchLeavesTheRowByteForByte) {
  const std::string before = R"({ "b" : 1 })";
  exec("INSERT INTO settings (key, json) VALUES ('general', ?1)", {before});
  auto refused = settings_patch(
      store(), "general",
      [](nlohmann::json& object) -> Status {
        // The object is changed before the refusal, which shows that an edit in memory does not
        // reach the row when the callback fails.
        object["b"] = 2;
        return fail(CoreError::invalid_input("nope"));
      },
      flags);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(stored("general"), before);
}

TEST_F(SettingsTest, ConcurrentPatchesOfDifferentFieldsAllPersist) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(set_flag("f" + std::to_string(t) + "_" + std::to_string(i), true).has_value());
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads set ten different names each, 40 in all. If two patches could read the same
  // object, the later write would drop the other's member and the count would fall short.
  EXPECT_EQ(read_object("general").size(), 40u);
}

}  // namespace
}  // namespace quillory
