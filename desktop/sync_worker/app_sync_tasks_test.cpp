// The worker's work on real stores (one per PC) and the real drive clients
// against the in-memory Google Drive: two stores converge through runs, a
// drive without a saved account is never contacted and shows signIn, and the
// listing offers what another PC syncs.
#include "desktop/sync_worker/app_sync_tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/attachments/attachment_transactions.h"
#include "core/backup/snapshot_taking.h"
#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/stream/note_removal.h"
#include "core/store/test_store.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/peers/peer.h"
#include "core/themes/theme_catalog.h"
#include "desktop/accounts/saved_accounts.h"
#include "desktop/app/accessors.h"
#include "desktop/app/sync_accessors.h"
#include "desktop/commands/backups/backup_accessors.h"
#include "desktop/drives/testing/fake_google_drive.h"
#include "desktop/drives/testing/fake_onedrive.h"
#include "desktop/drives/testing/fake_token_endpoint.h"
#include "desktop/drives/testing/fast_durations.h"
#include "desktop/drives/testing/memory_credentials.h"
#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_shell.h"

namespace quillory::desktop {
namespace {

constexpr const char* kStack = "01J00000000000000000000S71";

struct Pc {
  TempDir dir;
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppState> app;
  SyncWorkerShared shared;
  std::unique_ptr<SyncWorkerTasks> tasks;
};

class AppSyncTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tokens.accept("refresh");
    microsoft_tokens.accept("refresh");
    ServiceSettings services;
    services.google_client_id = "g";
    services.microsoft_client_id = "m";
    services.google_token_endpoint = tokens.url();
    services.microsoft_token_endpoint = microsoft_tokens.url();
    services.google_api_base = google.base();
    services.graph_api_base = onedrive.base();
    accounts = std::make_shared<Accounts>(oauth_providers(services), credentials);
    settings = drive_factory_settings(services);
    settings.google.http.durations = settings.onedrive.http.durations = testing::fast_durations();
  }

  // A PC with one stack synced to `sync`; or, given `copy_of`, a PC that
  // opens a copy of that PC's store file (the same device id and stack).
  Pc& add_pc(const char* sync, bool signed_in, Pc* copy_of = nullptr) {
    auto& pc = *pcs.emplace_back(std::make_unique<Pc>());
    const auto db = pc.dir.path() / "Quillory" / "quillory.db";
    if (copy_of != nullptr) {
      std::filesystem::create_directories(db.parent_path());
      EXPECT_TRUE(app_read(*copy_of->app, [&](const Store& s) {
        return store_read(s, [&](Connection& c) { return core_result(execute(c, "VACUUM INTO ?1", {db.string()})); });
      }));
    }
    pc.app = app_state_new(runtime, db, std::make_shared<EventSink>(pc.shell), MachineIdentity{});
    pc.tasks = app_sync_tasks_new(pc.app, pc.shared, [&](const std::atomic<bool>* stop, std::function<bool()> interrupted) {
      return std::make_unique<DriveFactory>(accounts, settings, stop, std::move(interrupted));
    });
    if (copy_of != nullptr) return pc;
    auto device = app_read(*pc.app, [](const Store& s) -> Result<std::string> { return s.device_id(); });
    EXPECT_TRUE(device);
    if (signed_in) {
      EXPECT_EQ(account_saved_write(*credentials, *device, DriveProvider::google_drive,
                                    SavedAccount{.account = "me", .refresh = SecretText("refresh")}),
                SavedWrite::done);
    }
    auto made = app_read(*pc.app, [&](const Store& s) {
      return store_read(s, [&](Connection& c) {
        return core_result(execute(c,
                                   "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, "
                                   "'Synced', 0, ?2, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                                   {kStack, sync}));
      });
    });
    EXPECT_TRUE(made);
    return pc;
  }

  static std::string device_of(Pc& pc) {
    auto id = app_read(*pc.app, [](const Store& s) -> Result<std::string> { return s.device_id(); });
    return id ? *id : std::string();
  }

  static std::string note(Pc& pc, const std::string& html) {
    NewNote n;
    n.html = html;
    auto made = app_read(*pc.app, [&](const Store& s) { return note_create_accessor(s, kStack, n); });
    EXPECT_TRUE(made);
    return made ? made->id : std::string();
  }

  static void sql(Pc& pc, const std::string& statement, std::initializer_list<SqlValue> params = {}) {
    std::vector<SqlValue> ps(params);
    EXPECT_TRUE(app_read(*pc.app, [&](const Store& s) {
      return store_read(s, [&](Connection& c) { return core_result(execute(c, statement, Params(ps))); });
    })) << statement;
  }

  static std::size_t areas_sent(Pc& pc, std::string_view area) {
    std::size_t n = 0;
    for (const auto& e : pc.shell->events("main")) {
      if (e.name == "data-changed" && e.payload.find("\"area\":\"" + std::string(area) + "\"") != std::string::npos) ++n;
    }
    return n;
  }

  // The catalog themes this PC's list holds beyond the built-in ones.
  static std::vector<std::string> catalog_added(Pc& pc) {
    auto list = app_read(*pc.app, [](const Store& s) {
      return store_read(s, [](Connection& c) { return theme_catalog_added(c); });
    });
    return list ? *list : std::vector<std::string>{};
  }

  static void update_stack(Pc& pc, const StackPatch& patch) {
    EXPECT_TRUE(app_read(*pc.app, [&](const Store& s) { return store_stack_update(s, kStack, patch); }));
  }

  // One stacks run of both drives, as a tick does it.
  std::array<RunOutcomeKind, kDriveCount> run(Pc& pc) {
    std::array<RunOutcomeKind, kDriveCount> out{};
    (void)pc.tasks->begin_run({true, true});
    for (Drive d : kDrives) {
      out[drive_index(d)] = pc.tasks->run_drive(d).kind;
      pc.tasks->apply_outcome(d, out[drive_index(d)]);
    }
    pc.tasks->end_run();
    return out;
  }

  Runtime runtime{1, 2};
  testing::FakeGoogleDrive google;
  testing::FakeOneDrive onedrive;
  testing::FakeTokenEndpoint tokens{"g", std::nullopt};
  testing::FakeTokenEndpoint microsoft_tokens{"m", std::nullopt};
  std::shared_ptr<testing::MemoryCredentials> credentials = std::make_shared<testing::MemoryCredentials>();
  std::shared_ptr<Accounts> accounts;
  DriveFactorySettings settings;
  std::vector<std::unique_ptr<Pc>> pcs;
};

TEST_F(AppSyncTasksTest, TwoStoresConvergeAndTheirStacksShowSynced) {
  Pc& a = add_pc("drive", true);
  Pc& b = add_pc("drive", true);
  NewNote n;
  n.html = "<p>alpha</p>";
  auto note = app_read(*a.app, [&](const Store& s) { return note_create_accessor(s, kStack, n); });
  ASSERT_TRUE(note);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run(a)[0], RunOutcomeKind::ok);
    EXPECT_EQ(run(b)[0], RunOutcomeKind::ok);
  }
  auto there = app_read(*b.app, [&](const Store& s) { return store_note_get(s, note->id); });
  ASSERT_TRUE(there);
  ASSERT_TRUE(there->body);
  EXPECT_NE(there->body->html.find("alpha"), std::string::npos);
  EXPECT_EQ(status_stack_state_get(b.shared.status, kStack, Drive::drive), SyncState::synced);
  EXPECT_FALSE(b.shared.status.running);
}

// A note's picture reaches the drive after the note: the run that brings the
// picture alone, no note file with it, tells the page the notes changed, so
// the card's "Picture on another PC" gives way to the picture.
TEST_F(AppSyncTasksTest, APictureThatArrivesAfterItsNoteAnnouncesTheNotes) {
  Pc& a = add_pc("drive", true);
  Pc& b = add_pc("drive", true);
  static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::string bytes(reinterpret_cast<const char*>(kPng), sizeof kPng);
  bytes.resize(200, 'p');
  auto picture = app_read(*a.app, [&](const Store& s) {
    return attachment_add_accessor(s, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  });
  ASSERT_TRUE(picture);
  note(a, "<p>see</p><p><img src=\"attachment://" + picture->hash + "\"></p>");
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  const auto blobs = sync_path_blobs_folder(kStack);
  ASSERT_TRUE(blobs);
  const std::string folder = google.folder_at("Quillory/" + *blobs);
  const auto sent = google.children(folder, picture->hash);
  ASSERT_EQ(sent.size(), 1u) << "the picture did not reach the drive";
  google.remove(sent[0].id);

  const auto pictures_on_b = [&] {
    auto n = app_read(*b.app, [&](const Store& s) {
      return store_read(s, [&](Connection& c) {
        return core_result(query_row(c, "SELECT count(*) FROM attachments WHERE hash = ?1", {picture->hash},
                                     rows::i64_0));
      });
    });
    return n ? *n : -1;
  };
  ASSERT_EQ(run(b)[0], RunOutcomeKind::ok);
  b.shell->clear_events();
  ASSERT_EQ(run(b)[0], RunOutcomeKind::ok);
  ASSERT_EQ(pictures_on_b(), 0);
  EXPECT_EQ(areas_sent(b, "notes"), 0u) << "a run that brought nothing announced the notes";

  (void)google.add_file(picture->hash, folder, bytes);
  b.shell->clear_events();
  ASSERT_EQ(run(b)[0], RunOutcomeKind::ok);
  EXPECT_EQ(pictures_on_b(), 1);
  EXPECT_EQ(areas_sent(b, "notes"), 1u);
}

TEST_F(AppSyncTasksTest, ACatalogThemeAStackPutsOnElsewhereJoinsThisPcsList) {
  Pc& a = add_pc("drive", true);
  Pc& b = add_pc("drive", true);
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  ASSERT_EQ(run(b)[0], RunOutcomeKind::ok);
  ASSERT_TRUE(app_read(*a.app, [](const Store& s) -> Result<Stack> {
    QUILLORY_TRY(theme_catalog_add(s, {"glassy"}));
    StackPatch patch;
    patch.theme = Patch<std::string>::set("glassy");
    return store_stack_update(s, kStack, patch);
  }));
  EXPECT_TRUE(catalog_added(b).empty());
  EXPECT_EQ(run(a)[0], RunOutcomeKind::ok);
  EXPECT_EQ(run(b)[0], RunOutcomeKind::ok);
  auto stack = app_read(*b.app, [](const Store& s) { return store_stack_get(s, kStack); });
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->theme, "glassy");
  EXPECT_EQ(catalog_added(b), std::vector<std::string>{"glassy"});
}

// The user puts a catalog theme on the stack here after the walk over the
// stacks began, and takes it off this PC's list; the stack's run then takes
// another PC's new name. The theme is this PC's own, not one a stack from
// another PC wears, so it stays off the list.
TEST_F(AppSyncTasksTest, AThemePutOnHereDuringTheWalkIsNotTakenForAnotherPcs) {
  Pc& a = add_pc("drive", true);
  Pc& b = add_pc("drive", true);
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  ASSERT_EQ(run(b)[0], RunOutcomeKind::ok);
  StackPatch rename;
  rename.name = "Renamed on B";
  update_stack(b, rename);
  ASSERT_EQ(run(b)[0], RunOutcomeKind::ok);

  ASSERT_TRUE(app_read(*a.app, [](const Store& s) { return theme_catalog_add(s, {"glassy"}); }));
  ASSERT_TRUE(a.tasks->begin_run({true, false}));
  StackPatch theme;
  theme.theme = Patch<std::string>::set("glassy");
  update_stack(a, theme);
  ASSERT_TRUE(app_read(*a.app, [](const Store& s) { return theme_catalog_remove(s, "glassy"); }));
  ASSERT_EQ(a.tasks->run_drive(Drive::drive).kind, RunOutcomeKind::ok);
  a.tasks->end_run();

  auto stack = app_read(*a.app, [](const Store& s) { return store_stack_get(s, kStack); });
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->name, "Renamed on B");
  EXPECT_EQ(stack->theme, "glassy");
  EXPECT_TRUE(catalog_added(a).empty());
}

// A run that only writes this PC's new note to the drive changes nothing the
// page shows: it announces no notes.
TEST_F(AppSyncTasksTest, ARunThatOnlyWritesNotesDoesNotAnnounceThem) {
  Pc& a = add_pc("drive", true);
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  note(a, "<p>written here</p>");
  a.shell->clear_events();
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  auto pending = app_read(*a.app, [](const Store& s) {
    return store_read(s, [](Connection& c) {
      return core_result(query_row(c, "SELECT count(*) FROM change_log", {}, rows::i64_0));
    });
  });
  ASSERT_TRUE(pending);
  EXPECT_EQ(*pending, 0) << "the note was not pushed";
  EXPECT_EQ(areas_sent(a, "notes"), 0u);
}

TEST_F(AppSyncTasksTest, ADriveWithoutASavedAccountIsNotContactedAndShowsSignIn) {
  Pc& pc = add_pc("onedrive", false);
  const auto before = onedrive.server().count("");
  EXPECT_EQ(run(pc)[1], RunOutcomeKind::not_run);
  EXPECT_EQ(onedrive.server().count(""), before);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::onedrive), SyncState::sign_in);
  EXPECT_EQ(pc.shared.status.account_states[1], SyncState::sign_in);
  EXPECT_EQ(pc.tasks->list_drive(Drive::onedrive).kind, ListingKind::not_listed);
}

TEST_F(AppSyncTasksTest, TheListingOffersAStackAnotherPcSyncs) {
  Pc& a = add_pc("drive", true);
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  Pc& b = add_pc("off", true);
  ASSERT_TRUE(app_read(*b.app, [](const Store& s) {
    return store_read(s, [](Connection& c) {
      return core_result(execute(c, "DELETE FROM stacks WHERE id = ?1", {kStack}));
    });
  }));
  EXPECT_EQ(b.tasks->list_drive(Drive::drive).kind, ListingKind::listed);
  auto offer = status_drive_offer(b.shared.status, Drive::drive, {});
  ASSERT_EQ(offer.stacks.size(), 1u);
  EXPECT_EQ(offer.stacks[0].id, kStack);
}

// A drive that stops the run stops it for the whole drive, and the stack
// shows why.
TEST_F(AppSyncTasksTest, AnOfflineDriveFailsTheRunAndShowsOffline) {
  Pc& pc = add_pc("drive", true);
  testing::FakeAnswer dropped;
  dropped.damage = testing::FakeAnswer::Damage::no_answer;
  for (int i = 0; i < 40; ++i) google.server().script("", dropped);
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::failed);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::offline);
}

TEST_F(AppSyncTasksTest, AThrottledDriveShowsOfflineAndWaits) {
  Pc& pc = add_pc("drive", true);
  for (int i = 0; i < 40; ++i) google.server().script("", testing::FakeAnswer::status_only(429).with("Retry-After", "7"));
  (void)pc.tasks->begin_run({true, true});
  const RunOutcome outcome = pc.tasks->run_drive(Drive::drive);
  pc.tasks->end_run();
  EXPECT_EQ(outcome.kind, RunOutcomeKind::rate_limited);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::offline);
}

TEST_F(AppSyncTasksTest, ARefusedSignInNeedsANewOne) {
  Pc& pc = add_pc("drive", true);
  tokens.revoke("refresh");
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::sign_in_needed);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::sign_in);
  EXPECT_EQ(pc.shared.status.account_states[0], SyncState::sign_in);
}

// The copy of a store meets a head on the drive that its original wrote since:
// it writes nothing, takes a new device id (with no account saved under it)
// and its stacks ask for a sign-in.
TEST_F(AppSyncTasksTest, ACopiedStoreStopsBeforeWritingAndTakesANewDeviceId) {
  Pc& a = add_pc("drive", true);
  note(a, "<p>one</p>");
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  Pc& copy = add_pc("drive", true, &a);
  const std::string old_id = device_of(copy);
  ASSERT_EQ(old_id, device_of(a));
  note(a, "<p>two on the original</p>");
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  note(copy, "<p>three on the copy</p>");
  const auto files = google.size();

  EXPECT_EQ(run(copy)[0], RunOutcomeKind::copied_store);
  EXPECT_EQ(google.size(), files);
  EXPECT_NE(device_of(copy), old_id);
  EXPECT_EQ(status_stack_state_get(copy.shared.status, kStack, Drive::drive), SyncState::sign_in);
  EXPECT_FALSE(copy.shared.status.running);
  EXPECT_EQ(device_of(a), old_id) << "the original keeps its id";
}

// The account state alone changing is news for the page: after a copied
// store the stacks already show signIn, and the next run finds no saved
// account under the new device id.
TEST_F(AppSyncTasksTest, AnAccountStateThatChangesAloneIsAnnounced) {
  Pc& a = add_pc("drive", true);
  note(a, "<p>one</p>");
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  Pc& copy = add_pc("drive", true, &a);
  note(a, "<p>two on the original</p>");
  ASSERT_EQ(run(a)[0], RunOutcomeKind::ok);
  ASSERT_EQ(run(copy)[0], RunOutcomeKind::copied_store);
  ASSERT_EQ(copy.shared.status.account_states[0], std::nullopt);
  copy.shell->clear_events();

  (void)run(copy);
  EXPECT_EQ(copy.shared.status.account_states[0], SyncState::sign_in);
  EXPECT_GE(areas_sent(copy, "sync"), 1u);
}

// Another PC's head needs a newer program: the drive's run stops there and
// its stacks and account show tooNew.
TEST_F(AppSyncTasksTest, AFileOfANewerProgramShowsTooNew) {
  Pc& pc = add_pc("drive", true);
  note(pc, "<p>one</p>");
  ASSERT_EQ(run(pc)[0], RunOutcomeKind::ok);
  constexpr const char* kNewerPc = "01J00000000000000000000PCB";
  const auto own = sync_path_device_folder(kStack, device_of(pc));
  ASSERT_TRUE(own);
  const std::string own_folder = google.folder_at("Quillory/" + *own);
  ASSERT_FALSE(own_folder.empty());
  const auto parent = google.item(own_folder);
  ASSERT_TRUE(parent && !parent->parents.empty());
  const std::string newer = google.add_folder(kNewerPc, parent->parents[0]);
  (void)google.add_file("head.json", newer, R"({"fmt":2})");

  EXPECT_EQ(run(pc)[0], RunOutcomeKind::too_new);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::too_new);
  EXPECT_EQ(pc.shared.status.account_states[0], SyncState::too_new);
}

// A restore or a disconnect sets the interrupt: the run stops at its next check.
TEST_F(AppSyncTasksTest, AnInterruptStopsTheRun) {
  Pc& pc = add_pc("drive", true);
  ASSERT_TRUE(pc.tasks->begin_run({true, true}));
  pc.app->sync_interrupt->store(true);
  EXPECT_EQ(pc.tasks->run_drive(Drive::drive).kind, RunOutcomeKind::interrupted);
  pc.tasks->end_run();
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::syncing);
}

// The drive stalls on the first request of the shared-file pass or of a
// listing, both of which hold the store. A restore raises the interrupt and
// waits for the store: the drive's request ends within a second, the pass
// answers stopped, and the restore does not wait for the drive to answer.
TEST_F(AppSyncTasksTest, ARestoreCutsASlowSharedPassOrListingShort) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    std::function<bool(Pc&)> pass;  // true when it ended stopped
  };
  const std::vector<Case> cases{
      {"the listing", [](Pc& pc) { return pc.tasks->list_drive(Drive::drive).kind == ListingKind::stopped; }},
      {"the shared-file pass",
       [](Pc& pc) {
         (void)pc.tasks->begin_run({true, true});
         const bool interrupted = pc.tasks->run_drive(Drive::drive).kind == RunOutcomeKind::interrupted;
         pc.tasks->end_run();
         return interrupted;
       }},
  };
  for (const auto& c : cases) {
    Pc& pc = add_pc("drive", true);
    auto snapshot = state_snapshot_now(*pc.app);
    ASSERT_TRUE(snapshot) << c.name;
    const auto asked = google.server().count("GET /drive/v3/files");
    testing::FakeAnswer slow = testing::FakeAnswer::status_only(503);
    slow.stall = std::chrono::seconds(60);
    google.server().script("GET /drive/v3/files", slow);
    auto pass = std::async(std::launch::async, [&] { return c.pass(pc); });
    for (const auto until = Clock::now() + std::chrono::seconds(20);
         google.server().count("GET /drive/v3/files") == asked && Clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(google.server().count("GET /drive/v3/files"), asked) << c.name << " never asked the drive";
    const auto start = Clock::now();
    auto restored = state_restore_snapshot(*pc.app, snapshot->id);
    const auto waited = Clock::now() - start;
    EXPECT_TRUE(restored) << c.name;
    EXPECT_LT(waited, std::chrono::seconds(5)) << c.name << ": the restore waited for the drive";
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
    EXPECT_TRUE(pass.get()) << c.name << " did not end stopped";
    google.server().clear_log();
  }
}

TEST_F(AppSyncTasksTest, HeldNotesLeaveTheStackWaitingWithTheirCount) {
  Pc& pc = add_pc("drive", true);
  NewNote n;
  n.html = "<p>held</p>";
  auto note = app_read(*pc.app, [&](const Store& s) { return note_create_accessor(s, kStack, n); });
  ASSERT_TRUE(note);
  ASSERT_TRUE(app_read(*pc.app, [&](const Store& s) {
    return store_read(s, [&](Connection& c) {
      return core_result(execute(c, "INSERT INTO sync_held (note_id) VALUES (?1)", {note->id}));
    });
  }));
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::ok);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::waiting);
  auto rows = status_waiting_rows(pc.shared.status, {{kStack, Drive::drive}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].held, 1u);
  EXPECT_FALSE(rows[0].deletes);
}

// Google Drive hands out ever-new page tokens of empty pages: each of its
// listings ends after a few such pages, failing its stack with the reason the
// panel shows, and the OneDrive stack syncs in the same run, soon after.
TEST_F(AppSyncTasksTest, ADriveThatPagesWithoutEndHoldsTheOtherBackOnlyForItsBudget) {
  constexpr const char* kOneDriveStack = "01J00000000000000000000S72";
  Pc& pc = add_pc("drive", true);
  ASSERT_EQ(account_saved_write(*credentials, device_of(pc), DriveProvider::onedrive,
                                SavedAccount{.account = "me", .refresh = SecretText("refresh")}),
            SavedWrite::done);
  ASSERT_TRUE(app_read(*pc.app, [&](const Store& s) {
    return store_read(s, [&](Connection& c) {
      return core_result(execute(c,
                                 "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, "
                                 "'Elsewhere', 1, 'onedrive', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                                 {kOneDriveStack}));
    });
  }));
  constexpr std::size_t kPages = 1'000;
  for (std::size_t i = 0; i < kPages; ++i) {
    google.server().script("GET /drive/v3/files?q=",
                           testing::FakeAnswer::json(200, R"({"files":[],"nextPageToken":"new)" + std::to_string(i) +
                                                              R"("})"));
  }
  const auto outcome = run(pc);
  EXPECT_EQ(outcome[0], RunOutcomeKind::ok);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::listing_too_long);
  // Two budgets were spent: the shared files' and the stack's.
  EXPECT_GT(google.server().scripts_left(), kPages - 2 * (ListingBounds{}.thin_pages + 2))
      << "the run read more pages than its budgets";
  google.server().clear_scripts();
  EXPECT_EQ(outcome[1], RunOutcomeKind::ok);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kOneDriveStack, Drive::onedrive), SyncState::synced);

  // The panel's look at the drive's stacks says so too.
  for (std::size_t i = 0; i <= ListingBounds{}.thin_pages; ++i) {
    google.server().script("GET /drive/v3/files?q=",
                           testing::FakeAnswer::json(200, R"({"files":[],"nextPageToken":"other)" + std::to_string(i) +
                                                              R"("})"));
  }
  EXPECT_EQ(pc.tasks->list_drive(Drive::drive).kind, ListingKind::failed);
  EXPECT_EQ(pc.shared.status.listing_states[drive_index(Drive::drive)], SyncState::listing_too_long);
}

// The store took a new id (or a restore brought in another store) while the
// run waited: the run asks nothing of the drive it signed in for the old id,
// and both drives run again for the new one.
TEST_F(AppSyncTasksTest, ANewDeviceIdUnderTheRunStopsItBeforeTheDriveIsAsked) {
  Pc& pc = add_pc("drive", true);
  ASSERT_TRUE(pc.tasks->begin_run({true, true}));
  ASSERT_TRUE(state_copied_store_new_id(*pc.app));
  const auto asked = google.server().count("");
  EXPECT_EQ(pc.tasks->run_drive(Drive::drive).kind, RunOutcomeKind::run_again);
  pc.tasks->end_run();
  EXPECT_EQ(google.server().count(""), asked);
}

// The stack list could not be read: the run ends there, and the drives'
// Vault key copy is not tidied away as if no stack synced.
TEST_F(AppSyncTasksTest, AStackListThatCannotBeReadLeavesTheVaultKeysAlone) {
  Pc& pc = add_pc("drive", true);
  sql(pc,
      "INSERT INTO vault_remote (id, device, key_id, generation, made_at, salt, m_cost_kib, t_cost, p_cost, "
      "wrapped_mk, kcv, drive) VALUES (1, 'd', 'k', 0, '2026-01-01T00:00:00.000Z', x'00', 8, 1, 1, x'00', x'00', "
      "'drive')");
  sql(pc, "ALTER TABLE stacks RENAME TO stacks_away");
  const auto asked = google.server().count("");
  EXPECT_FALSE(pc.tasks->begin_run({true, true}));
  EXPECT_EQ(pc.tasks->run_drive(Drive::drive).kind, RunOutcomeKind::not_run);
  pc.tasks->end_run();
  EXPECT_EQ(google.server().count(""), asked);
  auto kept = app_read(*pc.app, [](const Store& s) {
    return store_read(s, [](Connection& c) {
      return core_result(query_row(c, "SELECT count(*) FROM vault_remote", {}, rows::i64_0));
    });
  });
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, 1);
}

// A restore swaps another store in while a run that read no synced stack is
// under way: the run's end leaves the restored store's Vault key copy alone,
// though its list of stacks names no drive.
TEST_F(AppSyncTasksTest, AStoreSwappedInUnderARunKeepsItsVaultKeys) {
  Pc& pc = add_pc("drive", true);
  auto snapshot = state_snapshot_now(*pc.app);
  ASSERT_TRUE(snapshot);
  sql(pc, "UPDATE stacks SET sync = 'off'");
  (void)pc.tasks->begin_run({true, true});
  ASSERT_TRUE(state_restore_snapshot(*pc.app, snapshot->id));
  sql(pc,
      "INSERT INTO vault_remote (id, device, key_id, generation, made_at, salt, m_cost_kib, t_cost, p_cost, "
      "wrapped_mk, kcv, drive) VALUES (1, 'd', 'k', 0, '2026-01-01T00:00:00.000Z', x'00', 8, 1, 1, x'00', x'00', "
      "'drive')");
  for (Drive d : kDrives) pc.tasks->apply_outcome(d, pc.tasks->run_drive(d).kind);
  pc.tasks->end_run();
  auto kept = app_read(*pc.app, [](const Store& s) {
    return store_read(s, [](Connection& c) {
      return core_result(query_row(c, "SELECT count(*) FROM vault_remote", {}, rows::i64_0));
    });
  });
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, 1);
}

// A stack pass that fails part-way may have left sealed text behind: today's
// backup is taken again and the backups list told; when that fails, the
// worker says so in its own words.
TEST_F(AppSyncTasksTest, AFailedStackPassReplacesTodaysBackupAndSaysSo) {
  Pc& pc = add_pc("drive", true);
  auto daily = app_read(*pc.app, [](const Store& s) { return backup_daily_check(s, time_from_timestamp(time_now_ms())); });
  ASSERT_TRUE(daily && *daily);
  sql(pc, "DROP TABLE sync_stack");
  pc.shell->clear_events();
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::ok);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::failed);
  EXPECT_EQ(areas_sent(pc, "backups"), 1u);

  // Without its settings the backup cannot be taken again. (An hour-old
  // daily folder makes sure there is one to replace: the replacement just
  // taken may be named a second ahead of the clock.)
  const auto backups = app_read(*pc.app, [](const Store& s) -> Result<std::filesystem::path> {
    return store_backups_dir(s);
  });
  ASSERT_TRUE(backups);
  std::filesystem::create_directories(*backups / (std::string(kDailyPrefix) +
                                                  backup_snapshot_stamp(time_now_ms() - std::chrono::hours(1))));
  sql(pc, "DROP TABLE settings");
  LogCapture log;
  pc.shell->clear_events();
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::ok);
  EXPECT_EQ(areas_sent(pc, "backups"), 0u);
  std::size_t said = 0;
  for (const auto& line : log.lines()) {
    if (line.find(std::string(kLogSyncWorker)) != std::string::npos &&
        line.find("] a seal from another PC could not replace today's backup: ") != std::string::npos) {
      ++said;
    }
  }
  EXPECT_EQ(said, 1u);
}

// A run that had to pass over something too long to read (here the stack's
// kept peer records) did not sync the stack in full: the state says failed
// and the log says what, instead of synced.
TEST_F(AppSyncTasksTest, AStackRunThatRefusedARecordShowsAsFailed) {
  Pc& pc = add_pc("drive", true);
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::ok);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::synced);
  sql(pc, "UPDATE sync_stack SET cursors = ?1", {SqlValue(R"({"x":")" + std::string(kCursorsMaxBytes, 'x') + R"("})")});
  LogCapture log;
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::ok);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::failed);
  const auto said = std::ranges::count_if(log.lines(), [](const std::string& line) {
    return line.find("a stack did not sync in full: cursors is larger than it may be") != std::string::npos;
  });
  EXPECT_EQ(said, 1);
  EXPECT_EQ(run(pc)[0], RunOutcomeKind::ok);
  EXPECT_EQ(status_stack_state_get(pc.shared.status, kStack, Drive::drive), SyncState::synced);
}

// OneDrive refused a permanent deletion, so the run's deletions went to the
// recycle bin; after the store took a new id, the next listing's drives
// have sent nothing there, and the flag says so.
TEST_F(AppSyncTasksTest, TheRecycledFlagFollowsTheDrivesOfEachListing) {
  Pc& pc = add_pc("onedrive", false);
  const std::string id = device_of(pc);
  ASSERT_EQ(account_saved_write(*credentials, id, DriveProvider::onedrive,
                                SavedAccount{.account = "me", .refresh = SecretText("refresh")}),
            SavedWrite::done);
  {
    // An unreadable vault file of this PC's: with no Vault record here, the
    // shared pass deletes it.
    DriveFactory factory(accounts, settings);
    Drives drives = factory.make(id);
    const auto vault = sync_path_vault_file(id);
    ASSERT_TRUE(vault);
    ASSERT_TRUE(drives.onedrive->create_folder(vault->substr(0, vault->rfind('/'))));
    ASSERT_TRUE(drives.onedrive->put(*vault, "not a vault file"));
  }
  onedrive.refuse_permanent_delete(403);
  EXPECT_EQ(run(pc)[1], RunOutcomeKind::ok);
  ASSERT_EQ(onedrive.recycled(), 1u);
  EXPECT_TRUE(pc.shared.status.recycled);

  ASSERT_TRUE(state_copied_store_new_id(*pc.app));
  (void)pc.tasks->list_drive(Drive::onedrive);
  EXPECT_FALSE(pc.shared.status.recycled);
}

}  // namespace
}  // namespace quillory::desktop
