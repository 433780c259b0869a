// A file written in several transactions stays unseen until whole: while its
// notes are being written every reader skips them, the file shows at once when
// its last transaction lands, and a failure or a stop midway leaves nothing of
// it, also for the next opening of the store.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sqlite3.h>

#include "core/backup/snapshot_taking.h"
#include "core/claude/tools/claude_reading.h"
#include "core/import/chunk_text.h"
#include "core/import/plan/file_import_state.h"
#include "core/import/plan/import_commit.h"
#include "core/io/path_key.h"
#include "core/notes/bulk/stack_export_listing.h"
#include "core/notes/note_create.h"
#include "core/notes/notes_test_fixture.h"
#include "core/opening/store_open_full.h"
#include "core/search/search.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stack_writes.h"
#include "core/notes/note_update.h"
#include "core/store/stream/note_removal.h"
#include "core/store/stream/stream_query.h"
#include "core/sync/reads/pass_reads.h"

namespace quillory {
namespace {

using notes_test::kStackA;

constexpr std::uint32_t kPendingChunks = 300;
// Far enough into the file that batches of it are written.
constexpr std::uint32_t kPauseAt = 200;

// The planned file's chunks handed on one at a time. On the walk that writes
// the new notes ahead (a file is walked to count, to decide on a snapshot, to
// match, to write ahead and to settle), `pause` runs once before chunk
// kPauseAt, outside the write lock; `fail_at` fails that walk there instead.
// `walked` runs as each walk begins.
class PausingSource final : public ImportChunkSource {
 public:
  explicit PausingSource(const ImportPlan& plan) : plan_(plan) {}
  std::function<void()> pause;
  std::function<void()> walked;
  bool fail_at = false;

  Status walk(std::size_t file, const Visit& visit) const override {
    if (walked) walked();
    const bool writing_ahead = ++walks_ == 4;
    std::uint32_t at = 0;
    for (const PlannedChunk& c : plan_.files[file].chunks) {
      if (writing_ahead && at++ == kPauseAt) {
        if (fail_at) return fail(CoreError::io(IoError::from_errno(EIO)));
        if (pause) pause();
      }
      QUILLORY_TRY(visit(c));
    }
    return {};
  }

 private:
  const ImportPlan& plan_;
  mutable int walks_ = 0;
};

class ImportPendingTest : public notes_test::NotesTest {
 protected:
  TempDir files;
  std::string path;
  ImportPlan plan;

  void SetUp() override {
    NotesTest::SetUp();
    exec("UPDATE stacks SET claude = 1");
    NewNote kept;
    kept.html = "<p>kept before the import</p>";
    ASSERT_TRUE(store_write(store(), [&](Connection& c) {
      return store_note_insert(c, device(), kStackA, kept, tag_resolver_ensure_by_name());
    }));
    path = (files.path() / "big.txt").string();
    PlannedFile pf;
    pf.path = path;
    pf.mtime = time_now_ms();
    pf.stack_id = kStackA;
    for (std::uint32_t i = 0; i < kPendingChunks; ++i) {
      pf.chunks.push_back(PlannedChunk{.text = "zebra paragraph " + std::to_string(i) + " #striped"});
    }
    plan.files.push_back(std::move(pf));
    std::ofstream(path) << "stand-in";
  }

  Result<ImportReport> commit(const PausingSource& source) {
    return import_commit_stream(store(), plan, source, nullptr, nullptr);
  }

  // Whether a write transaction holds the database now: another connection
  // cannot begin one of its own at once.
  bool write_locked() {
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open_v2(store().database_path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const int rc = sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return rc == SQLITE_BUSY;
  }

  // What each reader shows of the stack: the notes listed, counted, found by
  // word, handed to sync and to Claude, exported, and matched on re-import.
  struct Seen {
    std::size_t stream = 0, stack_count = 0, stack_list = 0, search = 0, sync_changes = 0, sync_known = 0,
                claude_count = 0, claude_search = 0, exported = 0, matched = 0, tags = 0;
    bool operator==(const Seen&) const = default;
  };
  Seen seen() {
    Seen s;
    auto stream = stream_index_query(store(), StreamQuery{.stack_id = kStackA});
    EXPECT_TRUE(stream);
    s.stream = stream->rows.size();
    s.stack_count = stream->stack_count;
    auto stacks = stacks_list_with_counts(store(), false);
    EXPECT_TRUE(stacks);
    s.stack_list = stacks->at(0).notes;
    auto found = store_search(store(), SearchQuery{.text = "zebra", .limit = 200});
    EXPECT_TRUE(found);
    s.search = found->hits.size();
    auto changes = sync_pending_changes(store(), kStackA);
    EXPECT_TRUE(changes);
    s.sync_changes = changes->changes.size();
    auto known = sync_stack_known_note_ids(store(), kStackA);
    EXPECT_TRUE(known);
    s.sync_known = known->size();
    auto claude = claude_list_stacks(store());
    EXPECT_TRUE(claude);
    s.claude_count = claude->stacks.at(0).notes;
    auto claude_found = claude_search_notes(store(), NoteSearch{.text = "zebra", .tags = {}, .stack = {}, .kind = {}, .dates = {},
                                                                          .archived = false, .limit = 200});
    EXPECT_TRUE(claude_found);
    s.claude_search = claude_found->hits.size();
    auto exported = export_stack_tx(store(), kStackA);
    EXPECT_TRUE(exported);
    s.exported = exported->notes.size();
    auto state = store_read(store(), [&](Connection& c) {
      return import_match_file_chunks(c, file_path_key(path), std::string(kStackA));
    });
    EXPECT_TRUE(state);
    s.matched = state->stored.size() + (state->remembered ? 1 : 0);
    s.tags = static_cast<std::size_t>(count("SELECT count(*) FROM tags"));
    return s;
  }

  // The rows of every table a file's import writes.
  std::string rows_now() {
    return text("SELECT (SELECT count(*) FROM notes) || ' ' || (SELECT count(*) FROM bodies) || ' ' || (SELECT "
                "count(*) FROM notes_fts) || ' ' || (SELECT count(*) FROM claude_fts) || ' ' || (SELECT count(*) FROM "
                "change_log) || ' ' || (SELECT count(*) FROM import_files) || ' ' || (SELECT count(*) FROM "
                "import_chunks) || ' ' || (SELECT count(*) FROM import_pending) || ' ' || (SELECT count(*) FROM tags) "
                "|| ' ' || (SELECT count(*) FROM note_tags)");
  }

  const Seen before{.stream = 1, .stack_count = 1, .stack_list = 1, .sync_changes = 1, .sync_known = 1,
                    .claude_count = 1, .exported = 1};
};

TEST_F(ImportPendingTest, ReadersSkipTheNotesOfAFileUntilItsLastTransaction) {
  PausingSource source(plan);
  Seen midway;
  std::int64_t written = 0;
  std::optional<Snapshot> snapshot;
  source.pause = [&] {
    written = count("SELECT count(*) FROM notes WHERE import_mark IS NOT NULL");
    midway = seen();
    auto taken = backup_snapshot_now(store());
    ASSERT_TRUE(taken) << taken.error().display();
    snapshot = *taken;
  };
  auto report = commit(source);
  ASSERT_TRUE(report) << report.error().display();
  ASSERT_TRUE(report->errors.empty());
  EXPECT_GT(written, 0) << "no batch was written before the pause";
  EXPECT_EQ(midway, before);

  // A snapshot taken midway holds nothing of the file either.
  ASSERT_TRUE(snapshot);
  auto copy = Connection::open((std::filesystem::path(snapshot->path) / "quillory.db").string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(copy);
  auto copied = query_row(*copy, "SELECT (SELECT count(*) FROM notes) + (SELECT count(*) FROM import_pending)", {},
                          rows::i64_0);
  EXPECT_EQ(copied ? *copied : -1, 1);

  // Whole: every reader shows every note at once, tags made by their hashtags.
  EXPECT_EQ(report->created, kPendingChunks);
  const Seen whole = seen();
  EXPECT_EQ(whole, (Seen{.stream = kPendingChunks + 1, .stack_count = kPendingChunks + 1, .stack_list = kPendingChunks + 1,
                         .search = std::min<std::size_t>(kPendingChunks, 200), .sync_changes = kPendingChunks + 1,
                         .sync_known = kPendingChunks + 1, .claude_count = kPendingChunks + 1,
                         .claude_search = std::min<std::size_t>(kPendingChunks, 200), .exported = kPendingChunks + 1,
                         .matched = kPendingChunks + 1, .tags = 1}));
  EXPECT_EQ(count("SELECT count(*) FROM note_tags"), kPendingChunks);
}

// Each way a file can fail midway leaves nothing of it, and afterwards the
// same file imports whole.
TEST_F(ImportPendingTest, AFileThatFailsMidwayLeavesNoTraceAndImportsAgain) {
  // An earlier import of the first part of the file, so a later one matches against it.
  {
    ImportPlan first = plan;
    first.files[0].chunks.resize(10);
    ASSERT_TRUE(import_commit_plan(store(), first, nullptr, nullptr));
  }
  struct Case {
    const char* name;
    std::function<void(PausingSource&)> arrange;
    const char* code;
  };
  const std::vector<Case> cases{
      {"the source fails while notes are written ahead", [](PausingSource& s) { s.fail_at = true; }, "io"},
      {"the last transaction fails",
       [this](PausingSource&) {
         exec("CREATE TEMP TRIGGER refuse_file BEFORE UPDATE ON import_files BEGIN SELECT RAISE(ABORT, 'refused'); "
              "END");
       },
       "db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rows = rows_now();
    const Seen was = seen();
    PausingSource source(plan);
    c.arrange(source);
    auto report = commit(source);
    exec("DROP TRIGGER IF EXISTS temp.refuse_file");
    ASSERT_TRUE(report) << report.error().display();
    ASSERT_EQ(report->errors.size(), 1u);
    EXPECT_EQ(report->errors[0].error.code, c.code);
    EXPECT_EQ(rows_now(), rows);
    EXPECT_EQ(seen(), was);
  }
  PausingSource again(plan);
  auto report = commit(again);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_TRUE(report->errors.empty());
  EXPECT_EQ(report->created, kPendingChunks - 10);
  EXPECT_EQ(report->unchanged, 10u);
}

// Notes of the earlier import edited, trashed or removed while the file is
// written: the file's last transaction matches it again and writes it as the
// store now stands, keeping the user's changes. It matches the hashes taken
// before it began: the file is read under the write lock only to be written.
TEST_F(ImportPendingTest, NotesChangedMeanwhileAreMatchedAgainAndTheFileCommits) {
  {
    ImportPlan first = plan;
    first.files[0].chunks.resize(10);
    ASSERT_TRUE(import_commit_plan(store(), first, nullptr, nullptr));
  }
  // Chunks 3, 5 and 7 changed in the file since, so they would update their notes.
  for (const int i : {3, 5, 7}) plan.files[0].chunks[i].text = "zebra paragraph " + std::to_string(i) + " revised";
  const auto note_at = [&](int ordinal) {
    return text("SELECT note_id FROM import_chunks WHERE ordinal = ?1", {std::int64_t{ordinal}});
  };
  const std::string edited = note_at(3), trashed = note_at(5), purged = note_at(7);
  PausingSource source(plan);
  std::vector<bool> walks_locked;
  source.walked = [&] { walks_locked.push_back(write_locked()); };
  source.pause = [&] {
    NotePatch patch;
    patch.html = "<p>the user's own words</p>";
    ASSERT_TRUE(store_write(store(), [&](Connection& c) { return store_note_update(c, device(), edited, patch); }));
    const std::vector<std::string> trash{trashed}, purge{purged};
    ASSERT_TRUE(note_trash_accessor(store(), trash));
    ASSERT_TRUE(note_purge_accessor(store(), purge));
  };
  auto report = commit(source);
  ASSERT_TRUE(report) << report.error().display();
  ASSERT_TRUE(report->errors.empty()) << report->errors[0].error.message;
  // Chunk 3 keeps the user's edit, chunk 5 its note in the trash, chunk 7 a new note.
  EXPECT_EQ(report->updated, 0u);
  EXPECT_EQ(report->unchanged, 8u);
  EXPECT_EQ(report->trashed, 1u);
  EXPECT_EQ(report->created, kPendingChunks - 10 + 1);
  ASSERT_FALSE(walks_locked.empty());
  std::vector<bool> only_the_last(walks_locked.size(), false);
  only_the_last.back() = true;
  EXPECT_EQ(walks_locked, only_the_last);
  EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {edited}), "<p>the user's own words</p>");
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = ?1 AND deleted_at IS NOT NULL", {trashed}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks c JOIN notes n ON n.id = c.note_id WHERE c.detached_at IS NULL"),
            kPendingChunks);
  EXPECT_EQ(count("SELECT n.id != ?1 FROM import_chunks c JOIN notes n ON n.id = c.note_id WHERE c.ordinal = 7",
                  {purged}),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE import_mark IS NOT NULL AND import_mark IN "
                  "(SELECT id FROM import_pending)"),
            0);
}

// Importing into an archived stack brings it back, but only the archiving the
// import found as it began: a stack archived while the file is written stays
// archived, also when it had been archived before and was archived anew.
TEST_F(ImportPendingTest, OnlyAnArchivingFromBeforeTheImportIsUndone) {
  add_stack(notes_test::kStackB, "off");  // so that the file's stack is not the last one
  const auto archived = [&] { return count("SELECT archived_at IS NOT NULL FROM stacks WHERE id = ?1", {kStackA}); };
  struct Case {
    const char* name;
    bool archived_before;
    std::function<void()> meanwhile;
    bool unarchived;
  };
  const Case cases[] = {
      {"archived before", true, [] {}, true},
      {"archived meanwhile", false, [&] { ASSERT_TRUE(store_stack_archive(store(), kStackA)); }, false},
      {"archived before and again meanwhile", true,
       [&] {
         ASSERT_TRUE(store_stack_unarchive(store(), kStackA));
         ASSERT_TRUE(store_stack_archive(store(), kStackA));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM import_chunks");
    exec("DELETE FROM import_files");
    exec("UPDATE stacks SET archived_at = NULL");
    if (c.archived_before) {
      ASSERT_TRUE(store_stack_archive(store(), kStackA));
    }
    PausingSource source(plan);
    source.pause = c.meanwhile;
    auto report = commit(source);
    ASSERT_TRUE(report) << report.error().display();
    ASSERT_EQ(report->files.size(), 1u) << (report->errors.empty() ? "" : report->errors[0].error.message);
    EXPECT_EQ(report->files[0].stack_unarchived, c.unarchived);
    EXPECT_EQ(archived(), c.unarchived ? 0 : 1);
    EXPECT_EQ(report->created, kPendingChunks);
  }
}

// The database as a process that stopped midway left it: the next opening
// removes what was written ahead.
TEST_F(ImportPendingTest, OpeningAfterAStopMidwayDiscardsTheFile) {
  TempDir other;
  const auto copy = other.path() / "quillory.db";
  PausingSource source(plan);
  source.pause = [&] {
    exec("VACUUM INTO ?1", {copy.string()});
  };
  ASSERT_TRUE(commit(source));
  auto reopened = store_open_full(copy);
  ASSERT_TRUE(reopened) << reopened.error().display();
  auto left = store_read(*reopened, [](Connection& c) {
    return core_result(query_row(c,
                                 "SELECT (SELECT count(*) FROM notes) || ' ' || (SELECT count(*) FROM notes_fts) || ' ' "
                                 "|| (SELECT count(*) FROM change_log) || ' ' || (SELECT count(*) FROM import_chunks) "
                                 "|| ' ' || (SELECT count(*) FROM import_pending)",
                                 {}, rows::text0));
  });
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, "1 1 1 0 0");  // the note from before, its full-text row and change-log row
}

}  // namespace
}  // namespace quillory
