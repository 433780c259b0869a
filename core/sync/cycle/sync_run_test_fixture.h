// Test support for whole sync runs: PCs, each a real store in its own
// temporary folder with its own device id, sharing one drive folder through
// their own FolderDrive (behind a FailingDrive, so any call of a run can be
// made to fail), a synced stack on each, and short ways to make notes and
// pictures, run a PC and read back what a test checks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/attachments/attachment_transactions.h"
#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "core/store/test_store.h"
#include "core/sync/cycle/stack_run.h"
#include "core/sync/drive/testing/failing_drive.h"
#include "core/sync/drive/testing/folder_drive.h"

namespace quillory::sync_run_test {

inline constexpr const char* kStack = "01J00000000000000000000S71";

// The fixture's clock: runs are dated from one instant, so tests can step days.
inline Timestamp base_now() {
  static const Timestamp now = time_now_ms();
  return now;
}
inline Timestamp later(std::chrono::milliseconds by) { return base_now() + by; }

// Every kind of error a drive call can answer, for tests that fail calls in turn.
// Test names by kind, so a failing case names the error it was given.
inline std::string drive_error_case_name(const ::testing::TestParamInfo<DriveError>& info) {
  static constexpr const char* kNames[] = {"Offline",  "RateLimited",   "NotFound", "Conflict", "TooLarge",
                                           "SignInRefused", "Failed", "CopiedStore", "TooNew"};
  return kNames[static_cast<std::size_t>(info.param.kind)];
}

inline auto every_drive_error() {
  return ::testing::Values(DriveError::offline(), DriveError::rate_limited(std::chrono::seconds{5}),
                           DriveError::not_found(), DriveError::conflict(), DriveError::too_large(),
                           DriveError::sign_in_refused(), DriveError::failed("drive: put failed"));
}

// One PC: its store and its client of the shared drive folder.
struct Pc {
  explicit Pc(TestStore opened, const std::filesystem::path& drive_root)
      : ts(std::move(opened)), folder_drive(drive_root), drive(folder_drive) {}

  const Store& store() const { return ts.store(); }
  const std::string& device() const { return store().device_id(); }

  TestStore ts;
  testing::FolderDrive folder_drive;
  testing::FailingDrive drive;
};

class SyncRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(drive_root_.path().empty()); }

  const std::filesystem::path& drive_root() const { return drive_root_.path(); }

  // A new PC with the synced stack `kStack` (sync 'drive').
  Pc& add_pc() {
    auto opened = TestStore::open();
    EXPECT_TRUE(opened) << opened.error().display();
    pcs_.push_back(std::make_unique<Pc>(std::move(*opened), drive_root()));
    Pc& pc = *pcs_.back();
    exec(pc,
         "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, 'Synced', 0, 'drive', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
         {kStack});
    return pc;
  }

  Note note(Pc& pc, const std::string& html, const std::string& stack = kStack) {
    NewNote n;
    n.html = html;
    auto r = note_create_accessor(pc.store(), stack, n);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Note{};
  }

  // Stores picture bytes ending in `tail`; its hash.
  std::string picture(Pc& pc, std::string_view tail) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> bytes(std::begin(kPng), std::end(kPng));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    auto r = store_write_attachment_add(pc.store(), bytes);
    EXPECT_TRUE(r) << r.error().display();
    return r ? r->hash : std::string();
  }
  static std::string img(const std::string& hash) { return "<img src=\"attachment://" + hash + "\">"; }

  // One run of the stack on the PC, dated `now`.
  Result<std::optional<SyncRunReport>> run_pc(Pc& pc, Timestamp now = base_now(),
                                              const std::optional<DeletionAnswer>& answer = std::nullopt) {
    return sync_stack_run(pc.store(), pc.drive, kStack, StackSync::drive, now, answer);
  }
  // A run that must come back with a report.
  SyncRunReport run_ok(Pc& pc, Timestamp now = base_now()) {
    auto r = run_pc(pc, now);
    EXPECT_TRUE(r) << r.error().display();
    EXPECT_TRUE(r && *r) << "the run did nothing";
    return r && *r ? std::move(**r) : SyncRunReport{};
  }

  // What the pull of a drive with no other PC does to the stack's state:
  // it leaves recovery and counts as pulled now.
  void as_if_pulled(Pc& pc, Timestamp now = base_now()) {
    exec(pc, "UPDATE sync_stack SET recover = NULL, last_pull_at = ?2 WHERE stack_id = ?1", {kStack, now});
  }

  void exec(Pc& pc, std::string_view sql, Params params = {}) {
    auto r = store_read(pc.store(), [&](Connection& c) { return core_result(execute(c, sql, params)); });
    ASSERT_TRUE(r) << r.error().display() << " in " << sql;
  }
  SqlValue scalar(Pc& pc, std::string_view sql, Params params = {}) {
    auto r = store_read(pc.store(),
                        [&](Connection& c) { return absent_if_no_row(query_row(c, sql, params, rows::value0)); });
    EXPECT_TRUE(r) << r.error().display();
    return r && *r ? **r : SqlValue();
  }
  std::int64_t count(Pc& pc, std::string_view sql, Params params = {}) {
    SqlValue v = scalar(pc, sql, params);
    return v.as_int() ? *v.as_int() : -1;
  }
  std::vector<std::string> texts(Pc& pc, std::string_view sql, Params params = {}) {
    auto r = store_read(pc.store(), [&](Connection& c) { return core_result(query_rows(c, sql, params, rows::text0)); });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::vector<std::string>{};
  }

  // Every file under the drive folder, as a relative path.
  std::set<std::string> drive_files() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(drive_root())) {
      if (e.is_regular_file()) out.insert(std::filesystem::relative(e.path(), drive_root()).generic_string());
    }
    return out;
  }
  std::string device_folder(const Pc& pc) const {
    return std::string("stacks/") + kStack + "/devices/" + pc.device();
  }
  // Calls of the given operation a PC made since its calls were last cleared.
  static std::size_t writes(const Pc& pc) {
    return pc.folder_drive.count(DriveOp::put) + pc.folder_drive.count(DriveOp::put_if_absent) +
           pc.folder_drive.count(DriveOp::remove);
  }

 private:
  TempDir drive_root_;
  std::vector<std::unique_ptr<Pc>> pcs_;
};

}  // namespace quillory::sync_run_test
