#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <fstream>
#include <stdexcept>

#include "desktop/app/accessors.h"
#include "desktop/commands/command_guard.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

using Kind = platform::Answer::Kind;

TEST(InvokeHandler, MatchesExactNamesOnly) {
  CommandFixture f;
  for (const char* name : {"Note_get", "note_get ", "note_ge", "", "note_getx"}) {
    auto a = f.call(name, {{"id", "x"}});
    EXPECT_EQ(a.kind, Kind::rejection) << name;
    EXPECT_EQ(a.text, platform::unknown_command_text(name));
  }
  EXPECT_EQ(f.error_code("note_get", {{"id", "01HNOSUCHNOTE0000000000000"}}), "not_found");
}

TEST(InvokeHandler, AnswersAppVersionBeforeItReturns) {
  CommandFixture f;
  auto handler = make_invoke_handler(f.ctx);
  std::optional<platform::Answer> answered;
  platform::Invoke inv{"app_version", "main", "{}", false, [&](platform::Answer a) { answered = std::move(a); }};
  ASSERT_TRUE(handler(std::move(inv)));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->text, R"("0.1.0")");
}

TEST(InvokeHandler, AnUnreadableArgumentIsRejectedWithThePayloadLayersText) {
  CommandFixture f;
  auto a = f.call("note_get", nlohmann::json::object());
  EXPECT_EQ(a.kind, Kind::rejection);
  EXPECT_EQ(a.text, "invalid args `id` for command `note_get`: command note_get missing required key id");
}

TEST(NoteCommands, ACreatedNoteIsAnsweredAndAnnouncedByItsAreas) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  auto plain = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>milk</p>")}});
  EXPECT_EQ(plain["stackId"], stack);
  auto tagged = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>buy #food</p>", true)}});
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:1", "notes:2", "tags:1"}));
  EXPECT_EQ(f.wakes.load(), 2);
  auto got = f.ok("note_get", {{"id", tagged["id"]}});
  EXPECT_EQ(got["id"], tagged["id"]);

  // A failed write announces nothing.
  EXPECT_EQ(f.error_code("note_create", {{"stackId", stack}, {"new", new_note("  ")}}), "invalid_input");
  EXPECT_EQ(f.changes().size(), 3u);
}

TEST(NoteCommands, TrashAndPurgeAnnounceTheirAreasInOrder) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  auto n = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>a</p>")}});
  auto trashed = f.ok("note_trash", {{"ids", {n["id"]}}, {"onlyTrash", true}});
  EXPECT_EQ(trashed, (nlohmann::json{{"count", 1}, {"purged", false}}));
  EXPECT_EQ(f.ok("trash_empty"), 1);
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:1", "notes:2", "notes:3", "vault:1"}));
}

TEST(StackCommands, ASyncOnlyPatchInterruptsSyncAndSkipsTheFirstPaint) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  f.app->first_paint.store(std::nullopt);
  auto s = f.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "drive"}}}});
  EXPECT_EQ(s["sync"], "drive");
  EXPECT_TRUE(f.app->sync_interrupt->load());
  EXPECT_FALSE(f.app->first_paint.snapshot());  // not refreshed
  f.ok("stack_update", {{"id", stack}, {"patch", {{"name", "Work"}}}});
  EXPECT_TRUE(f.app->first_paint.snapshot());
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"stacks:1", "stacks:2"}));
  // Archiving the last stack is refused and announces nothing.
  EXPECT_EQ(f.error_code("stack_archive", {{"id", stack}}), "invalid_input");
  EXPECT_EQ(f.changes().size(), 2u);
}

TEST(SettingsCommands, QuietAndSettingsWritesNeverWakeTheSyncWorker) {
  CommandFixture f;
  EXPECT_EQ(f.ok("set_link_titles_enabled", {{"enabled", false}}), false);
  f.ok("set_detection_settings", {{"patch", {{"reminders", true}}}});
  f.ok("set_appearance_settings", {{"patch", {{"mode", "dark"}}}});
  EXPECT_EQ(f.changes(),
            (std::vector<std::string>{"settings:1", "notes:1", "settings:2", "notes:2", "appearance:1"}));
  EXPECT_EQ(f.wakes.load(), 0);
  EXPECT_EQ(f.app->first_paint.snapshot()->mode, ThemeMode::dark);
  // Needs the login item and the shortcuts, which are not registered here.
  EXPECT_EQ(f.error_code("set_general_settings", {{"patch", nlohmann::json::object()}}), "internal");
}

TEST(CaptureCommands, AVaultedQuickCaptureIsRefusedAndWritesNothing) {
  CommandFixture f;
  const nlohmann::json args = {{"stackId", f.first_stack()}, {"text", "one\n\n\ntwo"}, {"colors", nlohmann::json::array()}};
  auto vaulted = args;
  vaulted["vaulted"] = true;
  EXPECT_EQ(f.error_code("quick_capture_commit", vaulted), "invalid_input");
  EXPECT_TRUE(f.changes().empty());
  EXPECT_EQ(f.ok("quick_capture_count", {{"text", "one\n\n\ntwo"}}), 2);
  auto plain = args;
  plain["vaulted"] = false;
  EXPECT_EQ(f.ok("quick_capture_commit", plain), 2);
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:1", "tags:1"}));
}

TEST(StoreCommands, WithoutAppStateEveryBodyAnswersNoStore) {
  CommandFixture f(false);
  for (const char* name : {"store_status", "tag_list", "quick_capture_count", "smart_paste"}) {
    auto a = f.call(name, {{"text", "x"}});
    ASSERT_EQ(a.kind, Kind::error) << name;
    EXPECT_EQ(a.text, R"({"code":"no_store","message":"Quillory could not open your notes.","path":null})");
  }
}

TEST(StoreCommands, AStoreThatFailedToOpenAnswersNoStoreAndStatusTellsWhy) {
  TempDir outside;
  std::ofstream(outside.path() / "f") << "x";
  AppFixture base(std::optional(outside.path() / "f" / "Quillory" / "quillory.db"));
  auto ctx = std::make_shared<CommandContext>(base.runtime);
  ctx->set_app(base.app);
  base.shell->set_handler(make_invoke_handler(ctx));
  auto tags = base.shell->invoke("main", "tag_list");
  EXPECT_EQ(tags.text, R"({"code":"no_store","message":"Quillory could not open your notes.","path":null})");
  auto status = nlohmann::json::parse(base.shell->invoke("main", "store_status").text);
  EXPECT_EQ(status["state"], "failed");
  EXPECT_EQ(status["code"], "io");
  std::filesystem::remove(outside.path() / "f");
  int registered = 0;
  ctx->set_hotkeys_register([&] { ++registered; });
  auto retried = nlohmann::json::parse(base.shell->invoke("main", "store_retry").text);
  EXPECT_EQ(retried["state"], "open");
  EXPECT_EQ(registered, 1);
}

TEST(CommandGuard, APanickingBodyIsLoggedAndAnsweredInternalAndTheNextCommandWorks) {
  LogCapture log;
  CommandFixture f;
  std::promise<Answer<int>> done;
  asio::co_spawn(
      f.runtime.io(),
      [&]() -> asio::awaitable<void> {
        auto work = command_guard(f.runtime, []() -> Answer<int> { throw std::runtime_error("boom"); });
        done.set_value(co_await std::move(work));
      },
      asio::detached);
  auto r = done.get_future().get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "internal");
  EXPECT_EQ(r.error().message, "Something went wrong inside Quillory.");
  EXPECT_FALSE(r.error().path);
  EXPECT_EQ(log.count("a command panicked"), 1u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("boom"), std::string::npos);
  EXPECT_TRUE(f.ok("tag_list").is_array());
}

}  // namespace
}  // namespace quillory::desktop
