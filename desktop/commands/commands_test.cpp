/*
 * Drives commands through the invoke handler with JSON arguments, then checks the answer, the
 * ordered list of announced changes and how often the sync worker was woken. Tests build their own
 * fixture, so an area's versions count up from 1 within a test, and an entry such as "notes:2" is
 * the second change announced for notes. Clearing the events doesn't reset those versions, so the
 * expected lists depend on the order of the calls before them. Some tests go below the commands,
 * writing to the store directly or taking a managed state away, to reach cases that the commands
 * alone don't produce.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <chrono>
#include <fstream>
#include <map>
#include <stdexcept>

#include "core/settings/general_settings.h"
#include "core/settings/tip_prompt.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/commands/kit/command_guard.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

using Kind = platform::Answer::Kind;

// The names differ from a real one by case, a trailing space, a missing last letter or an extra
// one, and one is empty. The closing call shows the contrast: the exact name reaches the body,
// which looks the id up.
TEST(InvokeHandler, MatchesExactNamesOnly) {
  CommandFixture f;
  for (const char* name : {"Note_get", "note_get ", "note_ge", "", "note_getx"}) {
    auto a = f.call(name, {{"id", "x"}});
    EXPECT_EQ(a.kind, Kind::rejection) << name;
    EXPECT_EQ(a.text, platform::unknown_command_text(name));
  }
  EXPECT_EQ(f.error_code("note_get", {{"id", "01HNOSUCHNOTE0000000000000"}}), "not_found");
}

// Calls the handler directly and reads `answered` right after it returns, with no wait. That works
// only for a command answered on the calling thread; one started as a task might not have answered
// yet.
TEST(InvokeHandler, AnswersAppVersionBeforeItReturns) {
  CommandFixture f;
  auto handler = make_invoke_handler(f.ctx);
  std::optional<platform::Answer> answered;
  platform::Invoke inv{"app_version", "main", "{}", false, [&](platform::Answer a) { answered = std::move(a); }};
  ASSERT_TRUE(handler(std::move(inv)));
  ASSERT_TRUE(answered);
  // The answer is JSON text, so the quotes belong to it.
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
  // The plain note touches notes only. The tagged one announces notes first and then tags.
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:1", "notes:2", "tags:1"}));
  // One wake for each write, not for each event: two writes gave three events.
  EXPECT_EQ(f.wakes.load(), 2);
  auto got = f.ok("note_get", {{"id", tagged["id"]}});
  EXPECT_EQ(got["id"], tagged["id"]);

  // A failed write announces nothing.
  EXPECT_EQ(f.error_code("note_create", {{"stackId", stack}, {"new", new_note("  ")}}), "invalid_input");
  EXPECT_EQ(f.changes().size(), 3u);
}

// Creating gives notes:1 and trashing notes:2. Emptying the trash deletes for good, so it
// announces the vault after notes:3.
TEST(NoteCommands, TrashAndPurgeAnnounceTheirAreasInOrder) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  auto n = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>a</p>")}});
  auto trashed = f.ok("note_trash", {{"ids", {n["id"]}}, {"onlyTrash", true}});
  EXPECT_EQ(trashed, (nlohmann::json{{"count", 1}, {"purged", false}}));
  EXPECT_EQ(f.ok("trash_empty"), 1);
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:1", "notes:2", "notes:3", "vault:1"}));
}

// Writes the setting straight to the store, so no settings event gets into the lists the caller
// compares. A failed ASSERT here ends this helper only; the calling test would go on.
void set_trash_retention(CommandFixture& f, TrashRetention r) {
  GeneralSettingsPatch patch;
  patch.trash_retention = r;
  auto set = f.blocking([&] { return app_read(*f.app, [&](const Store& s) { return general_settings_set(s, patch); }); });
  ASSERT_TRUE(set);
}

// The same command moves notes to the trash or deletes them for good, depending on the retention
// setting. `onlyTrash` is the caller's demand that nothing be deleted for good.
TEST(NoteCommands, TrashPurgesOnlyWhileTheTrashKeepsNothing) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  const auto a = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>a</p>")}})["id"];
  const auto b = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>b</p>")}})["id"];
  f.shell->clear_events();

  // onlyTrash may be left out or null: both mean false.
  set_trash_retention(f, TrashRetention::days7);
  EXPECT_EQ(f.ok("note_trash", {{"ids", {a}}}), (nlohmann::json{{"count", 1}, {"purged", false}}));
  // An empty list counts 0 but still succeeds and is announced, as notes:4.
  EXPECT_EQ(f.ok("note_trash", {{"ids", nlohmann::json::array()}, {"onlyTrash", nullptr}}),
            (nlohmann::json{{"count", 0}, {"purged", false}}));
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:3", "notes:4"}));

  set_trash_retention(f, TrashRetention::immediate);
  const std::string refusal =
      R"({"code":"trash_would_purge","message":"Settings keeps no deleted notes now, so these would be deleted for good.","path":null})";
  // The empty list is refused as well, so the setting is checked whether or not there is a note to
  // lose.
  for (const auto& ids : {nlohmann::json{b}, nlohmann::json::array()}) {
    auto refused = f.call("note_trash", {{"ids", ids}, {"onlyTrash", true}});
    EXPECT_EQ(refused.kind, Kind::error);
    EXPECT_EQ(refused.text, refusal);
  }
  EXPECT_EQ(f.changes().size(), 2u);
  // The refused call left the note out of the trash.
  EXPECT_EQ(f.ok("note_get", {{"id", b}})["deletedAt"], nullptr);
  const int wakes = f.wakes.load();

  // Without `onlyTrash` the purge goes ahead. The unknown id is skipped because the other one is
  // real, so the count is 1; a list with only unknown ids answers not_found, as checked below.
  EXPECT_EQ(f.ok("note_trash", {{"ids", {b, "01HNOSUCHNOTE0000000000000"}}}),
            (nlohmann::json{{"count", 1}, {"purged", true}}));
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:3", "notes:4", "notes:5", "vault:1"}));
  EXPECT_EQ(f.wakes.load(), wakes + 1);
  EXPECT_EQ(f.error_code("note_get", {{"id", b}}), "not_found");
  EXPECT_EQ(f.error_code("note_trash", {{"ids", {"01HNOSUCHNOTE0000000000000"}}}), "not_found");
  EXPECT_EQ(f.changes().size(), 4u);
}

TEST(NoteCommands, EveryWriteAnnouncesItsAreasInOrderAndTouchNeverWakesSync) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  const auto a = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>a</p>")}})["id"];
  const auto b = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>b</p>")}})["id"];
  f.shell->clear_events();
  const int wakes = f.wakes.load();

  // Both names become one tag, since surrounding spaces and case don't count.
  EXPECT_EQ(f.ok("note_set_tags", {{"id", a}, {"tagNames", {"Home", " home "}}})["tags"].size(), 1u);
  EXPECT_EQ(f.ok("note_touch", {{"id", a}}), nullptr);
  EXPECT_EQ(f.wakes.load(), wakes + 1);  // the touch did not wake
  EXPECT_EQ(f.ok("note_bulk", {{"ids", {a, b}}, {"action", {{"kind", "addTags"}, {"names", {"Work"}}}}}), 2);
  EXPECT_EQ(f.ok("note_bulk", {{"ids", {a, b}}, {"action", {{"kind", "pin"}, {"pinned", true}}}}), 2);
  // Placing a note before itself is accepted, and is still announced and wakes the worker.
  EXPECT_EQ(f.ok("note_reorder", {{"stackId", stack}, {"id", a}, {"beforeId", a}}), nullptr);
  auto merged = f.ok("note_merge", {{"ids", {a, b}}});
  EXPECT_EQ(merged["tags"].size(), 2u);
  EXPECT_EQ(f.ok("note_archive", {{"ids", nlohmann::json::array()}}), 0);
  // By call: set_tags gives notes:3 and tags:1, touch notes:4, addTags notes:5 and tags:2, pin
  // notes:6, reorder notes:7, merge notes:8 and tags:3, and the empty archive notes:9.
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:3", "tags:1", "notes:4", "notes:5", "tags:2", "notes:6",
                                                   "notes:7", "notes:8", "tags:3", "notes:9"}));
  // Seven calls wrote something or announced it, and all but the touch woke the worker.
  EXPECT_EQ(f.wakes.load(), wakes + 6);
}

TEST(TagCommands, WritesAnnounceTheirAreasAndRefusalsNothing) {
  CommandFixture f;
  // The blank name is dropped and the others keep their places, so four names give three entries:
  // Home twice under one id, then Work.
  auto tags = f.ok("ensure_tags", {{"names", {"Home", " home ", "", "Work"}}});
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0]["id"], tags[1]["id"]);
  // With nothing to merge, the unknown target isn't refused. The call still announces its four
  // areas, from tags:2 to settings:1.
  EXPECT_EQ(f.ok("tag_merge", {{"fromIds", nlohmann::json::array()}, {"intoId", "01HNOSUCHTAG00000000000000"}}), nullptr);
  EXPECT_EQ(f.ok("tag_rename", {{"id", tags[2]["id"]}, {"newName", " Job "}})["name"], "Job");
  // Leaving the colour out clears it.
  EXPECT_EQ(f.ok("tag_set_color", {{"id", tags[2]["id"]}})["color"], nullptr);
  const auto before = f.changes();
  EXPECT_EQ(before, (std::vector<std::string>{"tags:1", "tags:2", "notes:1", "stacks:1", "settings:1", "tags:3",
                                              "stacks:2", "settings:2", "tags:4"}));
  // "HOME" clashes with the existing "Home", because names are compared without regard to case.
  EXPECT_EQ(f.error_code("tag_rename", {{"id", tags[2]["id"]}, {"newName", "HOME"}}), "tag_exists");
  EXPECT_EQ(f.error_code("tag_rename", {{"id", tags[2]["id"]}, {"newName", "  "}}), "invalid_input");
  EXPECT_EQ(f.error_code("tag_merge", {{"fromIds", {tags[0]["id"]}}, {"intoId", tags[0]["id"]}}), "invalid_input");
  EXPECT_EQ(f.error_code("tag_delete", {{"id", "01HNOSUCHTAG00000000000000"}}), "not_found");
  EXPECT_EQ(f.changes(), before);
  EXPECT_EQ(f.ok("tag_delete", {{"id", tags[0]["id"]}}), nullptr);
  // Home is gone, which leaves the tag renamed from Work to Job.
  EXPECT_EQ(f.ok("tag_list").size(), 1u);
}

TEST(StackCommands, ASyncOnlyPatchInterruptsSyncAndSkipsTheFirstPaint) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  // Emptied first, so that a value found later must come from a refresh by the command under test.
  f.app->first_paint.store(std::nullopt);
  auto s = f.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "drive"}}}});
  EXPECT_EQ(s["sync"], "drive");
  EXPECT_TRUE(f.app->sync_interrupt->load());
  EXPECT_FALSE(f.app->first_paint.snapshot());  // not refreshed
  // A patch with a name does refresh the first paint, unlike the one above that carried only
  // `sync`.
  f.ok("stack_update", {{"id", stack}, {"patch", {{"name", "Work"}}}});
  EXPECT_TRUE(f.app->first_paint.snapshot());
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"stacks:1", "stacks:2"}));
  // Archiving the last stack is refused and announces nothing.
  EXPECT_EQ(f.error_code("stack_archive", {{"id", stack}}), "invalid_input");
  EXPECT_EQ(f.changes().size(), 2u);
}

TEST(StackCommands, ANewSyncTargetReachesTheSyncWorkersTableAfterTheStacksEvent) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  // Stands in for the sync worker's own table. The transparent comparison lets `find` take a
  // string_view without building a string.
  std::map<std::string, StackSync, std::less<>> table;
  f.ctx->set_sync_stack_drive([&](std::string_view id, StackSync sync) {
    if (sync == StackSync::off) return table.erase(std::string(id)) > 0;
    const auto it = table.find(id);
    // Must be worked out before the assignment below, which overwrites the old value. The returned
    // bool decides whether a sync event follows the stacks event.
    const bool changed = it == table.end() || it->second != sync;
    table[std::string(id)] = sync;
    return changed;
  });
  f.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "onedrive"}, {"claude", true}}}});
  f.ok("stack_update", {{"id", stack}, {"patch", {{"name", "Home"}}}});  // no sync: the table is not asked
  f.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "off"}}}});
  f.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "off"}}}});  // not in the table: no sync event
  // Turning onedrive on and then off changes the table and gives sync:1 and sync:2. The rename and
  // the second "off" give a stacks event only.
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"stacks:1", "sync:1", "stacks:2", "stacks:3", "sync:2", "stacks:4"}));
  EXPECT_TRUE(table.empty());
  // Lowered by hand, as the updates above may have left it raised and the check below has to see a
  // fresh raise.
  f.app->sync_interrupt->store(false);
  EXPECT_EQ(f.error_code("stack_update", {{"id", "01HNOSUCHSTACK000000000000"}, {"patch", {{"sync", "drive"}}}}),
            "not_found");
  EXPECT_TRUE(f.app->sync_interrupt->load());  // raised before the write failed
  EXPECT_EQ(f.changes().size(), 6u);
}

TEST(SettingsCommands, QuietAndSettingsWritesNeverWakeTheSyncWorker) {
  CommandFixture f;
  EXPECT_EQ(f.ok("set_link_titles_enabled", {{"enabled", false}}), false);
  f.ok("set_detection_settings", {{"patch", {{"reminders", true}}}});
  f.ok("set_appearance_settings", {{"patch", {{"mode", "dark"}}}});
  EXPECT_EQ(f.changes(),
            (std::vector<std::string>{"settings:1", "notes:1", "settings:2", "notes:2", "appearance:1"}));
  // No wake, even though two of the announced changes are in the notes area.
  EXPECT_EQ(f.wakes.load(), 0);
  EXPECT_EQ(f.app->first_paint.snapshot()->mode, ThemeMode::dark);
  // Needs the login item and the shortcuts.
  f.ctx->handle()->forget<LoginItemState>();
  EXPECT_EQ(f.error_code("set_general_settings", {{"patch", nlohmann::json::object()}}), "internal");
}

TEST(CaptureCommands, AVaultedQuickCaptureIsRefusedAndWritesNothing) {
  CommandFixture f;
  // The blank lines split the text into two notes, so quick_capture_count answers 2 before the
  // commit creates as many.
  const nlohmann::json args = {{"stackId", f.first_stack()}, {"text", "one\n\n\ntwo"}, {"colors", nlohmann::json::array()}};
  auto vaulted = args;
  vaulted["vaulted"] = true;
  EXPECT_EQ(f.error_code("quick_capture_commit", vaulted), "invalid_input");
  EXPECT_TRUE(f.changes().empty());
  EXPECT_EQ(f.ok("quick_capture_count", {{"text", "one\n\n\ntwo"}}), 2);
  auto plain = args;
  plain["vaulted"] = false;
  plain["colors"] = {"teal", nullptr};  // the second note takes no colour
  EXPECT_EQ(f.ok("quick_capture_commit", plain), 2);
  // The two notes are committed as one change: one event for each area, not one for each note.
  EXPECT_EQ(f.changes(), (std::vector<std::string>{"notes:1", "tags:1"}));
}

// The fixture is built without app state. `text` is sent to all four commands so that those
// needing it get past the payload layer and fail for want of a store.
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
  // A plain file now stands where the database path needs a folder, so the store can't be created
  // under it and opening fails with an io error.
  std::ofstream(outside.path() / "f") << "x";
  AppFixture base(std::optional(outside.path() / "f" / "Quillory" / "quillory.db"));
  // The context is put together by hand around the failed store, and no shortcuts are registered
  // with it yet.
  auto ctx = std::make_shared<CommandContext>(base.runtime);
  ctx->set_app(base.app);
  base.shell->set_handler(make_invoke_handler(ctx));
  auto tags = base.shell->invoke("main", "tag_list");
  EXPECT_EQ(tags.text, R"({"code":"no_store","message":"Quillory could not open your notes.","path":null})");
  auto status = nlohmann::json::parse(base.shell->invoke("main", "store_status").text);
  EXPECT_EQ(status["state"], "failed");
  EXPECT_EQ(status["code"], "io");
  // Removing the file clears the way, so the retry can create the folders and open the store.
  std::filesystem::remove(outside.path() / "f");
  auto shortcuts = std::make_shared<platform::HeadlessShortcuts>();
  // Has to come before the retry, which answers internal when the shortcut registry is missing.
  hotkeys_manage(ctx->handle(), shortcuts);
  auto retried = nlohmann::json::parse(base.shell->invoke("main", "store_retry").text);
  EXPECT_EQ(retried["state"], "open");
  // The default pop chord, now that the settings can be read.
  ASSERT_EQ(shortcuts->grabs().size(), 1u);
  EXPECT_EQ(shortcuts->grabs()[0].chord, (platform::KeyChord{platform::kModCtrl | platform::kModShift, "P"}));
}

TEST(StoreCommands, RetryRegistersTheShortcutsAgainAndRefusesWithoutTheirRegistry) {
  CommandFixture f;
  EXPECT_EQ(f.ok("store_retry"), (nlohmann::json{{"state", "open"}}));
  EXPECT_EQ(f.shortcuts->grabs().size(), 1u);
  EXPECT_TRUE(f.changes().empty());  // nothing was opened again
  // Without the registry the retry fails, although the store itself is open.
  f.ctx->handle()->forget<HotkeyState>();
  EXPECT_EQ(f.error_code("store_retry"), "internal");
}

TEST(StackMenu, ShowsTheStacksEntriesAtTheRoundedPointAndSendsTheChoice) {
  CommandFixture f;
  // 64 characters is the longest id accepted; the next test shows 65 refused.
  const std::string id(64, 'A');
  // Tells the test menu which entry to choose when it is shown.
  f.menus->script("stack-menu:claude-off:" + id);
  EXPECT_EQ(f.ok("stack_menu", {{"stackId", id}, {"x", 120.6}, {"y", 40.4}, {"claude", true}}), nullptr);
  auto shown = f.menus->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].window, "main");
  EXPECT_EQ(shown[0].x, 121);
  EXPECT_EQ(shown[0].y, 40);
  using Item = platform::MenuItem;
  // Entry ids have the form "stack-menu:action:stack". The check entry names what choosing it will
  // do, so a stack that Claude can see is ticked and carries "claude-off".
  const std::vector<Item> items = {
      {Item::Kind::plain, "stack-menu:export:" + id, "Export\u2026", false},
      {Item::Kind::plain, "stack-menu:settings:" + id, "Stack settings\u2026", false},
      {Item::Kind::check, "stack-menu:claude-off:" + id, "Visible to Claude", true},
      {Item::Kind::separator, "", "", false},
      {Item::Kind::plain, "stack-menu:archive:" + id, "Archive stack", false},
  };
  EXPECT_EQ(shown[0].items, items);
  auto chosen = f.events_named("stack-menu");
  ASSERT_EQ(chosen.size(), 1u);
  // The chosen id is split back into its action and stack, and only the main window is told.
  EXPECT_EQ(chosen[0], (nlohmann::json{{"action", "claude-off"}, {"stackId", id}}));
  EXPECT_TRUE(f.shell->events("pop").empty());

  // Unchecked while the stack is hidden from Claude; a dismissed menu sends nothing.
  EXPECT_EQ(f.ok("stack_menu", {{"stackId", "01S"}, {"x", 0}, {"y", 0}, {"claude", false}}), nullptr);
  EXPECT_EQ(f.menus->shown()[1].items[2].id, "stack-menu:claude-on:01S");
  EXPECT_FALSE(f.menus->shown()[1].items[2].checked);
  EXPECT_EQ(f.events_named("stack-menu").size(), 1u);
}

TEST(StackMenu, RefusesOtherWindowsMalformedIdsAndAShellThatCannotShowIt) {
  CommandFixture f;
  const nlohmann::json args = {{"stackId", "01S"}, {"x", 1}, {"y", 2}, {"claude", false}};
  // Sent straight through the shell in order to name the other window as the caller.
  auto pop = f.shell->invoke("pop", "stack_menu", args.dump());
  EXPECT_EQ(pop.text, R"({"code":"stack_menu_window","message":"Stack menus belong to the main Quillory window.","path":null})");
  // One character too long, empty, with a hyphen, and with a letter outside ASCII.
  for (const std::string& bad : {std::string(65, 'a'), std::string(), std::string("01-S"), std::string("01\u00e9")}) {
    auto with = args;
    with["stackId"] = bad;
    EXPECT_EQ(f.error_code("stack_menu", with), "internal") << bad;
  }
  f.menus->fail_next();
  EXPECT_EQ(f.error_code("stack_menu", args), "internal");
  EXPECT_TRUE(f.menus->shown().empty());
  EXPECT_EQ(f.rejection("stack_menu", {{"stackId", "01S"}, {"x", "1"}, {"y", 2}, {"claude", false}}),
            "invalid args `x` for command `stack_menu`: invalid type: string \"1\", expected f64");
}

TEST(TipPrompt, TheStoresScheduleIsHiddenByTheDaysShownInThisRun) {
  CommandFixture f;
  EXPECT_EQ(f.ok("tip_prompt_due"), nullptr);  // the first look starts the clock
  const auto day_ms = std::int64_t{86'400'000};
  // Replaces the stored start time and the stored list of shown days. The extra 1000 ms put the
  // start a second beyond the whole number of days, so that "14 days ago" has fully elapsed.
  auto started_days_ago = [&](std::int64_t days, std::vector<std::uint32_t> shown) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    auto w = f.blocking([&] {
      return app_read(*f.app, [&](const Store& s) {
        return store_write(s, [&](Connection& c) { return tip_prompt_write(c, now - days * day_ms - 1000, shown); });
      });
    });
    ASSERT_TRUE(w);
  };
  started_days_ago(14, {});
  EXPECT_EQ(f.ok("tip_prompt_due"), 14);
  EXPECT_EQ(f.ok("tip_prompt_shown", {{"day", 7}}), nullptr);  // an earlier day hides nothing
  EXPECT_EQ(f.ok("tip_prompt_due"), 14);
  EXPECT_EQ(f.ok("tip_prompt_shown", {{"day", 14}}), nullptr);
  EXPECT_EQ(f.ok("tip_prompt_due"), nullptr);
  // Day 14 is stored as shown and 200 days have passed, so the day now due is 180.
  started_days_ago(200, {14});
  EXPECT_EQ(f.ok("tip_prompt_due"), 180);
  EXPECT_EQ(f.ok("tip_prompt_shown", {{"day", 500}}), nullptr);
  started_days_ago(200, {});
  EXPECT_EQ(f.ok("tip_prompt_due"), nullptr);  // the store still has it due; this run showed a later day
  EXPECT_TRUE(f.changes().empty());
  // Parsed as raw JSON numbers: a negative one, a fraction, and one above the u32 range.
  for (const char* day : {"-1", "14.5", "4294967296"}) {
    EXPECT_TRUE(f.rejection("tip_prompt_shown", {{"day", nlohmann::json::parse(day)}}).starts_with(
        "invalid args `day` for command `tip_prompt_shown`: "))
        << day;
  }
}

TEST(CommandGuard, APanickingBodyIsLoggedAndAnsweredInternalAndTheNextCommandWorks) {
  // Declared before the fixture, so it is destroyed after it and still captures while the fixture
  // shuts down.
  LogCapture log;
  CommandFixture f;
  std::promise<Answer<int>> done;
  // Runs the guard directly on the runtime with a body that throws. The lambda refers to locals of
  // this test, which is sound because the test blocks on the future until the value is set.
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
  // The exception's own text must not reach the log, just as the answer carries a fixed message in
  // its place.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("boom"), std::string::npos);
  EXPECT_TRUE(f.ok("tag_list").is_array());
}

}  // namespace
}  // namespace quillory::desktop
