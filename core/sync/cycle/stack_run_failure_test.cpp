// Every drive call of a fixed first run, failed in turn with every kind of
// drive error: the run reports the stop, the store holds nothing half-done,
// and the next clean run completes.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/store/store_open.h"
#include "core/sync/cycle/sync_run_test_fixture.h"
#include "core/sync/cycle/sync_stack_state.h"
#include "core/sync/files/head_file.h"

namespace quillory::sync_run_test {
namespace {

namespace fs = std::filesystem;

// One attempt: a copy of the template store and a drive folder of its own.
struct Attempt {
  // The folders come first so that they are destroyed last, after the store and the drives that
  // work inside them.
  TempDir data;
  TempDir drive_dir;
  std::optional<Store> store;
  std::optional<testing::FolderDrive> folder;
  std::optional<testing::FailingDrive> drive;
};

// Each drive error is a test instance of its own. The template store is built once per instance
// and never synced itself; the runs work on copies, so every attempt starts from the same content.
class StackRunFailureTest : public SyncRunTest, public ::testing::WithParamInterface<DriveError> {
 protected:
  // A template PC: two notes, one with a picture.
  void SetUp() override {
    SyncRunTest::SetUp();
    Pc& pc = add_pc();
    template_ = &pc;
    note(pc, "<p>plain</p>");
    // The picture brings attachment calls into the run, so those get their turn to fail too.
    note(pc, "<p>picture" + img(picture(pc, "blob")) + "</p>");
  }

  // Copies the template while its store is open. `VACUUM INTO` writes a consistent snapshot into
  // one new file, where a plain file copy could miss changes still in the write-ahead log. The
  // pictures lie outside the database and are copied separately.
  std::unique_ptr<Attempt> attempt() {
    auto a = std::make_unique<Attempt>();
    const fs::path data = a->data.path() / "data";
    // SQLite creates the file but not its folder, so this has to come first.
    fs::create_directories(data);
    exec(*template_, "VACUUM INTO ?1", {(data / "quillory.db").string()});
    fs::copy(template_->ts.data_dir() / "attachments", data / "attachments", fs::copy_options::recursive);
    auto opened = store_open(data / "quillory.db");
    EXPECT_TRUE(opened) << opened.error().display();
    a->store.emplace(std::move(*opened));
    a->folder.emplace(a->drive_dir.path());
    a->drive.emplace(*a->folder);
    return a;
  }

  // Checks both layers, the result and the optional report within it. A drive stop is no failure
  // here; it stays in the report for the caller to judge. On a real failure the empty report lets
  // the loop go on to the next call.
  static SyncRunReport run(Attempt& a) {
    auto r = sync_stack_run(*a.store, *a.drive, kStack, StackSync::drive, base_now(), std::nullopt);
    EXPECT_TRUE(r && *r) << (r ? "no report" : r.error().display());
    return r && *r ? std::move(**r) : SyncRunReport{};
  }

  // The SQL must take the stack id as its one parameter. A failed read gives -1, which no count
  // can equal.
  static std::int64_t query_count(const Store& store, std::string_view sql) {
    auto r = store_read(store, [&](Connection& c) { return core_result(query_row(c, sql, {kStack}, rows::i64_0)); });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : -1;
  }

  // Whatever a run committed, it committed whole, and only after the drive had it.
  // `blobs_checked` false: an injected conflict claims a blob is there when
  // it is not, and only the next daily listing corrects that belief.
  static void expect_whole(Attempt& a, const std::string& label, bool blobs_checked) {
    const Store& s = *a.store;
    // Each EXISTS is 0 or 1, so the two are equal when a note has both a change_log row and a file
    // reference (1 = 1) or has neither (0 = 0). A note waiting for its upload gives 1 = 0 and is
    // not counted.
    EXPECT_EQ(query_count(s,
                          "SELECT count(*) FROM notes n WHERE n.stack_id = ?1 AND EXISTS (SELECT 1 FROM change_log c "
                          "WHERE c.note_id = n.id AND c.stack_id = ?1) = EXISTS (SELECT 1 FROM sync_note sn WHERE "
                          "sn.note_id = n.id AND sn.stack_id = ?1 AND sn.file_ref IS NOT NULL)"),
              0)
        << label << ": a note both pending and settled, or neither";
    auto state = store_read_sync_stack_state(s, kStack);
    ASSERT_TRUE(state) << label;
    // The saved head seq must match the highest seq among the settled notes. With none settled, or
    // no state saved yet, both sides come to 0.
    const std::int64_t last = query_count(
        s, "SELECT coalesce(max(json_extract(file_ref, '$.seq')), 0) FROM sync_note WHERE stack_id = ?1");
    EXPECT_EQ(*state ? static_cast<std::int64_t>((*state)->head_seq) : 0, last) << label;

    const fs::path root = a.drive_dir.path() / "stacks" / kStack;
    // Looks one way only: what the store believes uploaded must exist as a file. A file the store
    // has no record of passes, as when an upload went through but the run stopped before recording
    // it.
    auto exists_on_drive = [&](const std::string& sql, const fs::path& folder, const char* suffix) {
      auto ids = store_read(s, [&](Connection& c) { return core_result(query_rows(c, sql, {kStack}, rows::text0)); });
      ASSERT_TRUE(ids);
      for (const auto& id : *ids) EXPECT_TRUE(fs::exists(folder / (id + suffix))) << label << ": " << id;
    };
    exists_on_drive("SELECT note_id FROM sync_note WHERE stack_id = ?1 AND file_ref IS NOT NULL",
                    root / "devices" / s.device_id() / "notes", ".json");
    if (blobs_checked) {
      exists_on_drive("SELECT sha256 FROM sync_blob WHERE stack_id = ?1 AND take_off = 0", root / "attachments", "");
    }
  }

  Pc* template_ = nullptr;
};

TEST_P(StackRunFailureTest, EveryCallOfAFirstRunFailingInTurnLeavesNothingHalfDone) {
  // Declared outside the block because the clean run's count sets the length of the loop below.
  std::size_t calls = 0;
  {
    auto clean = attempt();
    SyncRunReport report = run(*clean);
    ASSERT_EQ(report.stop_reason, std::nullopt);
    ASSERT_EQ(report.notes_written, 2u);
    calls = clean->drive->calls();
  }
  // Keeps the loop from passing with little or nothing tried, should the clean run make hardly any
  // calls.
  ASSERT_GT(calls, 8u);

  const DriveError& kind = GetParam();
  const bool blobs_checked = kind.kind != DriveErrorKind::conflict;
  // Calls count from 1, and each k gets a fresh attempt: with 12 calls that makes 12 stores, each
  // run twice.
  for (std::size_t k = 1; k <= calls; ++k) {
    const std::string label = "call " + std::to_string(k) + " failing with " + std::string(drive_error_words(kind));
    auto a = attempt();
    a->drive->fail_call(k, kind);
    SyncRunReport failed = run(*a);
    // A run may finish despite the failed call, so the reason is compared only when there is one.
    if (failed.stop_reason) {
      EXPECT_EQ(*failed.stop_reason, kind) << label;
    }
    // Has to come before the second run, which could complete what the first left half-done and so
    // hide it.
    expect_whole(*a, label, blobs_checked);

    // Same store and same drive folder, only without the fault: the second run must go on from
    // whatever the failed one left in both.
    a->drive->pass_all();
    SyncRunReport next = run(*a);
    EXPECT_EQ(next.stop_reason, std::nullopt) << label;
    EXPECT_EQ(query_count(*a->store, "SELECT count(*) FROM change_log WHERE stack_id = ?1"), 0) << label;
    EXPECT_EQ(query_count(*a->store, "SELECT count(*) FROM sync_note WHERE stack_id = ?1 AND file_ref IS NOT NULL"), 2)
        << label;
    expect_whole(*a, label, blobs_checked);
    // `expect_whole` compares the head's seq within the store only, so the head file on the drive
    // is checked here.
    EXPECT_TRUE(fs::exists(a->drive_dir.path() / "stacks" / kStack / "devices" / a->store->device_id() / "head.json"))
        << label;
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, StackRunFailureTest, every_drive_error(), drive_error_case_name);

}  // namespace
}  // namespace quillory::sync_run_test
