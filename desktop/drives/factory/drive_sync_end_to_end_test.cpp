// Whole sync runs of two stores through the real drive clients, against the
// in-memory Google Drive and OneDrive, with access tokens from the real
// token refresh (a fake token endpoint, saved accounts in memory).
#include <gtest/gtest.h>

#include <memory>

#include "core/attachments/attachment_transactions.h"
#include "core/notes/note_accessors.h"
#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/tags/tag_writes.h"
#include "core/store/test_store.h"
#include "core/sync/cycle/stack_run.h"
#include "core/sync/shared/shared_pass.h"
#include "desktop/accounts/saved_accounts.h"
#include "desktop/drives/factory/drive_factory.h"
#include "desktop/drives/testing/fake_google_drive.h"
#include "desktop/drives/testing/fake_onedrive.h"
#include "desktop/drives/testing/upload_faults.h"
#include "desktop/drives/testing/fake_token_endpoint.h"
#include "desktop/drives/testing/fast_durations.h"
#include "desktop/drives/testing/memory_credentials.h"

namespace quillory::desktop {
namespace {

using testing::FakeAnswer;
// Each store inserts its stack under this one id, and each run names it, so the two stores sync
// the same stack.
constexpr const char* kStack = "01J00000000000000000000S71";

// One simulated computer: a store of its own and the client for the drive under test.
struct Pc {
  TestStore ts;
  std::unique_ptr<CloudDrive> drive;
  const Store& store() const { return ts.store(); }
};

// Two stores share one fake drive and one account state, and the test parameter picks the
// provider. Both providers are set up in full each time; on_google() then decides which client,
// server and stack setting a test uses.
class DriveSyncEndToEnd : public ::testing::TestWithParam<DriveProvider> {
 protected:
  // The order matters: the token endpoints must have addresses before the services name them, the
  // accounts need the services, and add_pc needs the factory.
  void SetUp() override {
    google_tokens.accept("refresh");
    microsoft_tokens.accept("refresh");
    ServiceSettings services;
    services.google_client_id = "g";
    services.microsoft_client_id = "m";
    services.google_token_endpoint = google_tokens.url();
    services.microsoft_token_endpoint = microsoft_tokens.url();
    services.google_api_base = google.base();
    services.graph_api_base = onedrive.base();
    accounts = std::make_shared<Accounts>(oauth_providers(services), credentials);
    auto settings = drive_factory_settings(services);
    // Small single-request limits, so a picture of 300 KiB travels in pieces.
    settings.google.single_request_limit = 100 * 1024;
    // The 300 KiB picture is over the 100 KiB limit, so it needs at least three pieces: 128, 128
    // and 44 KiB.
    settings.google.piece_size = 128 * 1024;
    settings.onedrive.simple_upload_limit = 100 * 1024;
    settings.onedrive.piece_size = 128 * 1024;
    settings.google.http.durations = settings.onedrive.http.durations = testing::fast_durations();
    // The factory takes its own copy of the settings, so changes to them must come before this
    // line.
    factory = std::make_unique<DriveFactory>(accounts, settings);
    for (int i = 0; i < 2; ++i) add_pc();
  }

  bool on_google() const { return GetParam() == DriveProvider::google_drive; }
  testing::LoopbackServer& server() { return on_google() ? google.server() : onedrive.server(); }

  void add_pc() {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts);
    const std::string device = ts->store().device_id();
    for (auto p : {DriveProvider::google_drive, DriveProvider::onedrive}) {
      // Saved under the store's own device id, because make(device) below builds clients that look
      // up the sign-in by that key.
      ASSERT_EQ(account_saved_write(*credentials, device, p, SavedAccount{.account = "me", .refresh = SecretText("refresh")}),
                SavedWrite::done);
    }
    auto drives = factory->make(device);
    pcs.push_back(Pc{std::move(*ts), on_google() ? std::move(drives.google) : std::move(drives.onedrive)});
    // The sync column holds the provider's word, "drive" or "onedrive". Both stores get the same
    // fixed times, so neither stack row is newer than the other.
    exec(pcs.back(), std::string("INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, 'Synced', 0, '") +
                         (on_google() ? "drive" : "onedrive") + "', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
         {kStack});
  }

  void exec(Pc& pc, std::string_view sql, Params params = {}) {
    auto r = store_read(pc.store(), [&](Connection& c) { return core_result(execute(c, sql, params)); });
    ASSERT_TRUE(r) << r.error().display();
  }
  // Answers -1 for a failed query, no row or a value that is not an integer, so a failure can't
  // pass for a count of 0.
  std::int64_t count(Pc& pc, std::string_view sql, Params params = {}) {
    auto r = store_read(pc.store(),
                        [&](Connection& c) { return absent_if_no_row(query_row(c, sql, params, rows::value0)); });
    return r && *r && (*r)->as_int() ? *(*r)->as_int() : -1;
  }

  // A drive failure does not fail this helper: it arrives as stop_reason in the report, for the
  // caller to judge. An error or an empty result does fail the test, and the empty report returned
  // then lets the caller carry on.
  SyncRunReport run(Pc& pc) {
    const auto now = time_now_ms();
    auto r = sync_stack_run(pc.store(), *pc.drive, kStack, std::nullopt, now, std::nullopt);
    EXPECT_TRUE(r && *r) << (r ? "nothing done" : r.error().display());
    return r && *r ? std::move(**r) : SyncRunReport{};
  }
  // Two rounds carry an edit either way. With the order a, b, a, b, an edit made in b goes up in
  // the second run and reaches a in the third.
  void run_rounds(int rounds = 2) {
    for (int i = 0; i < rounds; ++i) {
      for (auto& pc : pcs) {
        auto report = run(pc);
        // The message is built only when the check fails, so stop_reason is read only when it
        // holds a value.
        EXPECT_FALSE(report.stop_reason) << drive_error_words(*report.stop_reason);
      }
    }
  }
  std::string html(Pc& pc, const std::string& note_id) {
    auto n = store_note_get(pc.store(), note_id);
    return n && n->body ? n->body->html : std::string("<missing>");
  }

  // Members are destroyed in reverse order, so the clients in pcs and the factory are gone before
  // the fake servers they talk to.
  testing::FakeGoogleDrive google;
  testing::FakeOneDrive onedrive;
  testing::FakeTokenEndpoint google_tokens{"g", std::nullopt};
  testing::FakeTokenEndpoint microsoft_tokens{"m", std::nullopt};
  // Saved accounts in memory: the keyring's behaviour is the accounts tests' concern.
  std::shared_ptr<testing::MemoryCredentials> credentials = std::make_shared<testing::MemoryCredentials>();
  std::shared_ptr<Accounts> accounts;
  std::unique_ptr<DriveFactory> factory;
  std::vector<Pc> pcs;
};

// A note with a picture travels from a to b through a faulty upload, then an edit of the same note
// travels back from b to a.
TEST_P(DriveSyncEndToEnd, EditsAndPicturesConvergeBothWays) {
  Pc& a = pcs[0];
  Pc& b = pcs[1];
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> picture(std::begin(kPng), std::end(kPng));
  // Only the eight signature bytes are real PNG; the rest is filler to reach the size that forces
  // an upload in pieces.
  picture.resize(300 * 1024, 7);
  auto stored = store_write_attachment_add(a.store(), picture);
  ASSERT_TRUE(stored) << stored.error().display();
  NewNote n;
  n.html = "<p>alpha</p><img src=\"attachment://" + stored->hash + "\">";
  auto note = note_create_accessor(a.store(), kStack, n);
  ASSERT_TRUE(note);

  // The drives keep only part of every second piece, and one piece meets a 503.
  const testing::UploadFaults faults{.kind = testing::UploadFaults::Kind::keep_part, .every = 2, .kept_part = 50 * 1024};
  google.upload_faults(faults);
  onedrive.upload_faults(faults);
  server().script("PUT /upload/", FakeAnswer::status_only(503));
  run_rounds();
  // Nothing left over proves that the 503 was really met during an upload, not just prepared.
  EXPECT_EQ(server().scripts_left(), 0U);
  EXPECT_NE(html(b, note->id).find("alpha"), std::string::npos);
  EXPECT_EQ(count(b, "SELECT count(*) FROM attachments WHERE hash = ?1", {stored->hash}), 1);
  EXPECT_GE(server().count("PUT /upload/"), 3U);  // the picture went up in pieces

  NotePatch patch;
  patch.html = "<p>beta from b</p>";
  ASSERT_TRUE(note_update_accessor(b.store(), note->id, patch));
  run_rounds();
  EXPECT_NE(html(a, note->id).find("beta from b"), std::string::npos);
  // One token slot per provider: a run refreshes at most once, when the other store's run used the slot last.
  EXPECT_LE(microsoft_tokens.requests() + google_tokens.requests(), 8);
}

// First come faults that a run must absorb without stopping, then faults that must stop it with
// the matching reason, and last a check that the stopped edit still arrives.
TEST_P(DriveSyncEndToEnd, RunsRecoverFromThrottlingServerErrorsAndRefusedTokens) {
  Pc& a = pcs[0];
  Pc& b = pcs[1];
  NewNote n;
  n.html = "<p>one</p>";
  auto note = note_create_accessor(a.store(), kStack, n);
  ASSERT_TRUE(note);
  // One of each on the way: waited out or renewed inside the run.
  server().script("GET ", FakeAnswer::status_only(429).with("Retry-After", "0"));
  server().script("GET ", FakeAnswer::status_only(503));
  server().script("GET ", FakeAnswer::status_only(401));
  server().script("POST ", FakeAnswer::status_only(502));
  run_rounds();
  EXPECT_EQ(server().scripts_left(), 0U);
  EXPECT_NE(html(b, note->id).find("one"), std::string::npos);

  // A drive that keeps failing stops the run; the next one catches up.
  NotePatch patch;
  patch.html = "<p>two</p>";
  ASSERT_TRUE(note_update_accessor(a.store(), note->id, patch));
  for (int i = 0; i < 3; ++i) server().script("", FakeAnswer::status_only(500));
  // Three failures in a row are more than the client retries through, so the run stops as offline.
  EXPECT_EQ(run(a).stop_reason, DriveError::offline());
  server().script("", FakeAnswer::status_only(429).with("Retry-After", "90"));  // longer than is waited for
  // The wait the drive asked for comes back in the error, unlike the Retry-After of 0 above, which
  // the run sat out.
  EXPECT_EQ(run(a).stop_reason, DriveError::rate_limited(std::chrono::seconds(90)));
  server().script("", FakeAnswer::status_only(401));
  server().script("", FakeAnswer::status_only(401));
  // A single 401 is cured by a new token, as in the first part; a second one straight after it
  // means the sign-in itself is refused.
  EXPECT_EQ(run(a).stop_reason, DriveError::sign_in_refused());
  while (server().scripts_left() > 0) (void)run(b);
  // The loop above lets b use up any answers still scripted, so these rounds run undisturbed and
  // must deliver the edit.
  run_rounds();
  EXPECT_NE(html(b, note->id).find("two"), std::string::npos);
}

// Tag colours travel by sync_shared_run, apart from the stack runs the other tests use.
TEST_P(DriveSyncEndToEnd, TheSharedFileConvergesBothWays) {
  const std::string provider = on_google() ? "drive" : "onedrive";
  auto colour = [&](Pc& pc, const std::string& name, PaperColor c) {
    // The clock tick and the colour change share one store_write, and the stamp pairs that tick
    // with the store's own device id.
    auto done = store_write(pc.store(), [&](Connection& conn) -> Status {
      auto t = clock_tick(conn);
      if (!t) return fail(t.error());
      return tag_color_set_by_name(conn, name, c, Stamp{*t, pc.store().device_id()});
    });
    ASSERT_TRUE(done);
  };
  colour(pcs[0], "work", PaperColor::blue);
  colour(pcs[1], "home", PaperColor::green);
  // In the first round b can receive a's tag and send its own; a can only receive b's tag in the
  // second.
  for (int round = 0; round < 2; ++round) {
    for (auto& pc : pcs) {
      auto out = sync_shared_run(pc.store(), *pc.drive, provider);
      ASSERT_TRUE(out) << out.error().display();
      EXPECT_FALSE(out->problem);
    }
  }
  for (auto& pc : pcs) {
    // A count of 2 needs both tags with their own colours, so each store must have kept its tag
    // and gained the other's.
    EXPECT_EQ(count(pc, "SELECT count(*) FROM tags WHERE (name = 'work' AND color = 'blue') OR (name = 'home' AND color = 'green')"), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDrives, DriveSyncEndToEnd,
                         ::testing::Values(DriveProvider::google_drive, DriveProvider::onedrive),
                         [](const auto& info) { return info.param == DriveProvider::google_drive ? "Google" : "OneDrive"; });

}  // namespace
}  // namespace quillory::desktop
