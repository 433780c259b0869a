// Every command of the table, sent hostile arguments: each answer is the
// payload layer's refusal or an error object (or, for a command that takes
// the hostile text as valid input, its ordinary answer), never a crash, and
// nothing is written.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/commands/commands_test_support.h"
#include "desktop/accounts/accounts.h"
#include "desktop/drives/testing/memory_credentials.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {
namespace {

// Every argument key any command of the table reads.
const char* const kKeys[] = {"id",        "ids",     "stackId", "new",      "patch",   "query",  "action",
                             "tagNames",  "color",   "showMore", "pinned",  "trashed", "limit",  "onlyTrash",
                             "beforeId",  "includeArchived", "names", "newName", "fromIds", "intoId", "html",
                             "options",   "text",    "colors",  "vaulted",  "day",     "noteId", "kind",
                             "target",    "input",   "enabled", "x",       "y",      "claude"};

std::string every_key(const std::string& value_json) {
  std::string body = "{";
  for (const char* k : kKeys) {
    if (body.size() > 1) body += ",";
    body += "\"" + std::string(k) + "\":" + value_json;
  }
  return body + "}";
}

// The table is walked in slices, each a case of its own, so that the test
// program's shards share the walk: the 10 MB arguments make it long.
constexpr std::size_t kSlices = 8;

class HostileArguments : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HostileArguments, EveryCommandRefusesOrAnswersAndNothingIsWritten) {
  CommandFixture f;
  // The program always registers a sync worker; this one has no thread.
  auto worker = std::make_shared<SyncWorker>();
  worker->shared = std::make_shared<SyncWorkerShared>();
  f.ctx->handle()->manage(worker);
  // And its accounts state, here with no client registered and nothing saved.
  f.ctx->handle()->manage(std::make_shared<Accounts>(oauth_providers(ServiceSettings{}),
                                                     std::make_shared<testing::MemoryCredentials>()));
  const auto stacks_before = f.ok("stack_list_with_counts", {{"includeArchived", true}});
  const auto tags_before = f.ok("tag_list");
  const char* const settings[] = {"appearance_settings", "editor_preferences", "detection_settings",
                                  "organization_settings", "general_settings", "link_titles_enabled"};
  std::vector<nlohmann::json> settings_before;
  for (const char* name : settings) settings_before.push_back(f.ok(name));

  const std::string big(10 * 1024 * 1024, 'x');
  const std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
  struct Hostile {
    const char* what;
    std::string body;
  };
  const Hostile bodies[] = {
      {"missing keys", "{}"},
      {"not an object", "[1,2,3]"},
      {"wrong types", every_key(R"({"a":[true,null]})")},
      {"null everywhere", every_key("null")},
      {"10,000-deep nesting", every_key(deep)},
      {"invalid UTF-8", every_key("\"\xff\xfe\xc3\x28\"")},
      {"numbers beyond 64 bits", every_key("184467440737095516160000")},
      {"negative numbers", every_key("-1")},
      {"not JSON", "{\"id\":"},
  };
  std::size_t refusals = 0;
  std::size_t walked = 0;
  const auto table = command_table();
  for (std::size_t i = GetParam(); i < table.size(); i += kSlices, ++walked) {
    const auto& entry = table[i];
    // A 10 MB string as the first argument the command reads (the key the
    // empty payload is refused for), the other keys short texts.
    std::vector<Hostile> all(std::begin(bodies), std::end(bodies));
    auto first = f.shell->invoke("main", std::string(entry.name), "{}");
    const std::string marker = "missing required key ";
    if (const auto at = first.text.find(marker); first.kind == platform::Answer::Kind::rejection && at != std::string::npos) {
      const std::string key = first.text.substr(at + marker.size());
      all.push_back({"10 MB string", "{\"" + key + "\":\"" + big + "\"}"});
    }
    for (const auto& h : all) {
      const std::size_t changes_before = f.changes().size();
      auto a = f.shell->invoke("main", std::string(entry.name), h.body);
      // trash_empty, snapshot_now, apply_retention and
      // backup_clear_mirror_folder take no argument: they run and announce
      // (backups hold no notes, stacks or tags). delete_snapshot and
      // restore_snapshot announce backups after any attempt at an id. A
      // settings patch skips keys it does not have, so an object of unknown
      // keys is an empty patch: a write that changes nothing (the settings
      // are compared at the end).
      const bool empty_patch = entry.name.starts_with("set_") && std::string_view(h.what) == "wrong types";
      static constexpr std::string_view kAnnounceAnyway[] = {"trash_empty", "snapshot_now", "apply_retention",
                                                             "backup_clear_mirror_folder", "delete_snapshot",
                                                             "restore_snapshot"};
      if (std::ranges::find(kAnnounceAnyway, entry.name) == std::end(kAnnounceAnyway) && !empty_patch) {
        EXPECT_EQ(f.changes().size(), changes_before) << entry.name << " / " << h.what << " announced a change";
      }
      switch (a.kind) {
        case platform::Answer::Kind::rejection:
          ++refusals;
          EXPECT_TRUE(a.text.starts_with("invalid args ")) << entry.name << " / " << h.what << ": " << a.text;
          break;
        case platform::Answer::Kind::error: {
          auto e = nlohmann::json::parse(a.text);
          EXPECT_TRUE(e.contains("code") && e.contains("message") && e.contains("path")) << entry.name;
          EXPECT_NE(e["code"], "internal") << entry.name << " / " << h.what;
          break;
        }
        case platform::Answer::Kind::value:
        case platform::Answer::Kind::bytes:
          break;
      }
    }
  }
  ASSERT_GT(walked, 0u);
  EXPECT_GT(refusals, walked);
  EXPECT_EQ(f.ok("stack_list_with_counts", {{"includeArchived", true}}), stacks_before);
  EXPECT_EQ(f.ok("tag_list"), tags_before);
  for (std::size_t i = 0; i < std::size(settings); ++i) EXPECT_EQ(f.ok(settings[i]), settings_before[i]) << settings[i];
  FcFini();  // installed_fonts set fontconfig up for the process; let it go before the leak check
}

INSTANTIATE_TEST_SUITE_P(TableSlices, HostileArguments, ::testing::Range(std::size_t{0}, kSlices));

}  // namespace
}  // namespace quillory::desktop
