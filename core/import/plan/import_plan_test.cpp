// Preview, check and commit of text imports against a real store and files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/export/companion.h"
#include "core/export/text_export.h"
#include "core/import/plan/import_commit.h"
#include "core/import/plan/import_preview.h"
#include "core/io/path_key.h"
#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using notes_test::kStackA;
using notes_test::kStackB;
using O = ChunkOutcome;

// Runs preview, plan and commit against the fixture's store, with the text files in a temporary
// directory of their own. A test usually writes a file, turns its preview into a plan, alters the
// plan where the case needs it, commits it, and then reads the report and the database rows.
class ImportPlanTest : public notes_test::NotesTest {
 protected:
  TempDir files;

  // Writing the same name again replaces the earlier text, which is how the tests edit a file
  // between two imports. Binary mode keeps each newline as the one byte given. The unnamed stream
  // is closed at the end of its statement, so the whole text is on disk before the path is
  // returned.
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = files.path() / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    return p.string();
  }

  // Runs without a vault session and with default splitting. Progress goes to `events` only when a
  // test passes a vector; the callback itself is set either way.
  ImportPreview preview(std::vector<std::string> paths, std::vector<ImportProgress>* events = nullptr) {
    return import_preview_files(store(), paths, SplitOptions{}, nullptr, [&](const ImportProgress& p) {
      if (events) events->push_back(p);
    });
  }

  // The plan a user accepts unchanged: every chunk of each previewed file into `stack`.
  ImportPlan plan_of(const ImportPreview& p, std::optional<std::string> stack,
                     std::optional<std::string> new_stack = std::nullopt) {
    // Passing both `stack` and `new_stack`, or neither, gives a plan that validation refuses, and
    // the validation test relies on that. Files that failed their preview are carried over too,
    // with no chunks.
    ImportPlan plan;
    for (const PreviewFile& f : p.files) {
      PlannedFile pf;
      pf.path = f.path;
      pf.mtime = f.mtime;
      pf.stack_id = stack;
      if (new_stack) pf.new_stack = NewStack{*new_stack, std::nullopt, std::nullopt};
      // Only the text is taken over, so skip, vault and import_anyway keep their defaults until a
      // test sets them.
      for (const PreviewChunk& c : f.chunks) pf.chunks.push_back(PlannedChunk{.text = c.text});
      plan.files.push_back(std::move(pf));
    }
    return plan;
  }

  // For commits expected to succeed as a whole. A failure is recorded with its display text and an
  // empty report comes back, so the test goes on to its other checks. Tests that expect an error
  // call import_commit_plan themselves.
  ImportReport commit(const ImportPlan& plan) {
    auto r = import_commit_plan(store(), plan, nullptr, nullptr);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : ImportReport{};
  }

  std::vector<O> outcomes(const PreviewFile& f) {
    std::vector<O> out;
    for (const auto& c : f.chunks) out.push_back(c.outcome);
    return out;
  }

  // Each paragraph is followed by two blank lines, the gap at which ordinary splitting starts a
  // new note, so n paragraphs give n chunks. The number in each keeps the texts apart: "note 0",
  // "note 1" and so on.
  std::string paragraphs(int n, const std::string& word = "note") {
    std::string s;
    for (int i = 0; i < n; ++i) s += word + " " + std::to_string(i) + "\n\n\n";
    return s;
  }
};

TEST_F(ImportPlanTest, PreviewReadsSplitsAndReportsPerFile) {
  // Two blank lines end a note while a single one stays inside it, so this text gives two chunks
  // and the second keeps its inner blank line.
  const std::string a = write("a.txt", "first note\n\n\nsecond note\n\nsame note");
  std::vector<ImportProgress> events;
  // The second path differs in spelling only, and both spellings have the same path key. The
  // missing file keeps its place in the result, with an error instead of chunks.
  const ImportPreview p = preview({a, files.path().string() + "/./a.txt", files.path().string() + "/missing.txt"}, &events);
  ASSERT_EQ(p.files.size(), 2u);  // the same file twice stands once
  EXPECT_EQ(p.total_chunks, 2u);
  const PreviewFile& f = p.files[0];
  EXPECT_EQ(f.encoding, "utf-8");
  EXPECT_EQ(f.key, file_path_key(a));
  EXPECT_FALSE(f.companion_warning);
  EXPECT_EQ(outcomes(f), (std::vector<O>{O::create, O::create}));
  EXPECT_EQ(f.chunks[1].text, "second note\n\nsame note");
  // note_bytes measures the note's HTML and not the chunk's text: here 35 bytes of markup and
  // words for 22 bytes of text.
  EXPECT_EQ(f.chunks[1].note_bytes, std::string("<p>second note<br><br>same note</p>").size());
  // Chunks of one file get times one second apart, so that their order survives as an order of
  // time. By default the later chunk is the newer one.
  EXPECT_EQ(f.chunks[1].created_at - f.chunks[0].created_at, std::chrono::seconds(1));
  ASSERT_TRUE(p.files[1].error);
  EXPECT_EQ(p.files[1].error->code, "import_file");
  EXPECT_TRUE(p.files[1].chunks.empty());
  // Each distinct file reports once before and once after its work, a failed one included, so two
  // files make four events and the last two belong to the missing file.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].chunks_done, 2u);
  EXPECT_EQ(events[3].file_index, 1u);
}

// A huge file (sparse here, so making it is free) is refused by its size
// before any reading, and the other files are previewed as usual.
TEST_F(ImportPlanTest, AFileOverTheImportLimitFailsItsPreviewUnread) {
  const std::string huge = write("huge.txt", "");
  // The ull suffix makes the product 64 bits wide; with plain int factors 5 GiB would overflow.
  fs::resize_file(huge, 5ull * 1024 * 1024 * 1024);
  const std::string a = write("a.txt", "one note");
  const ImportPreview p = preview({huge, a});
  ASSERT_EQ(p.files.size(), 2u);
  ASSERT_TRUE(p.files[0].error);
  EXPECT_EQ(p.files[0].error->code, "import_file");
  // An unreadable file shows the fixed sentence of its error code. Only the refusals for lack of
  // room put their own detail there.
  EXPECT_EQ(p.files[0].error->message, "Quillory could not read that file.");
  EXPECT_TRUE(p.files[0].chunks.empty());
  EXPECT_FALSE(p.files[1].error);
  EXPECT_EQ(p.total_chunks, 1u);
}

// A file of tiny chunks would need about a hundred bytes of answer for each of
// its bytes: one preview holds at most 200,000 chunks, and a file that would
// go past that is refused whole, with the files before and after it shown.
TEST_F(ImportPlanTest, APreviewHoldsABoundedNumberOfChunks) {
  std::string rules;
  // A line of dashes also ends a chunk, so every 8 bytes make one, and 200,001 of them are one
  // more than the default room. The text is only about 1.6 MB, far under the text limit, so it is
  // the count that refuses the file.
  for (int i = 0; i < 200'001; ++i) rules += "abc\n---\n";
  const std::string many = write("many.txt", rules);
  const std::string a = write("a.txt", "one note");
  const ImportPreview p = preview({many, a});
  ASSERT_EQ(p.files.size(), 2u);
  ASSERT_TRUE(p.files[0].error);
  EXPECT_EQ(p.files[0].error->code, "invalid_input");
  EXPECT_EQ(p.files[0].error->message, kPreviewTooManyChunks);
  EXPECT_TRUE(p.files[0].chunks.empty());
  EXPECT_FALSE(p.files[1].error);
  // The refused file used up none of the room and adds nothing to the total; the one chunk is that
  // of a.txt.
  EXPECT_EQ(p.total_chunks, 1u);
}

// The room is the preview's, over all its files, in chunks and in text.
TEST_F(ImportPlanTest, TheFilesOfAPreviewShareItsRoom) {
  const std::string three = write("three.txt", "one\n\n\ntwo\n\n\nthree");
  const std::string again = write("again.txt", "four\n\n\nfive\n\n\nsix");
  const std::string two = write("two.txt", "seven\n\n\neight");
  // One string per file, either the error message or the number of chunks, so that a single
  // comparison covers the result of each file in order.
  const auto shown = [&](const ImportPreview& p) {
    std::vector<std::string> out;
    for (const PreviewFile& f : p.files) out.push_back(f.error ? f.error->message : std::to_string(f.chunks.size()));
    return out;
  };
  // With room for 5 chunks the first file takes 3 and leaves 2. The second needs 3 and is refused
  // without taking any, so the third still fits with its 2 and the total comes to 5.
  const ImportPreview by_chunks =
      import_preview_files(store(), {three, again, two}, SplitOptions{}, nullptr, nullptr, {.chunks = 5});
  EXPECT_EQ(shown(by_chunks), (std::vector<std::string>{"3", std::string(kPreviewTooManyChunks), "2"}));
  EXPECT_EQ(by_chunks.total_chunks, 5u);
  // Here text runs out, at 30 bytes. The first two files hold 11 bytes each (3+3+5 and 4+4+3),
  // which leaves 8, and the third needs 10.
  const ImportPreview by_text =
      import_preview_files(store(), {three, again, two}, SplitOptions{}, nullptr, nullptr, {.text_bytes = 30});
  EXPECT_EQ(shown(by_text), (std::vector<std::string>{"3", "3", std::string(kPreviewTooMuchText)}));
}

// A sink that rewrites the file between the preview's two readings, the
// second time keeping its size and time, so only its chunks tell.
class RewritingSink final : public ImportPreviewSink {
 public:
  RewritingSink(fs::path path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}
  // Called after the first reading has hashed the chunks and before the second starts, so the
  // rewrite lands exactly between them. The old time has to be read before the write, which sets a
  // new one.
  void file_begin(const PreviewFile&) override {
    ++begun;
    const auto when = fs::last_write_time(path_);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text_;
    if (fs::file_size(path_) == size_before) fs::last_write_time(path_, when);
  }
  void chunk(PreviewChunk&&) override { ++chunks; }
  void file_end() override { ++ended; }
  void file_failed(const PreviewFile& f) override { failed.push_back(f); }
  // The test sets this to the file's size before the preview starts; file_begin compares with it
  // to decide whether the time is put back.
  std::uintmax_t size_before = 0;
  int begun = 0, ended = 0, chunks = 0;
  std::vector<PreviewFile> failed;

 private:
  fs::path path_;
  std::string text_;
};

TEST_F(ImportPlanTest, AFileChangedBetweenTheTwoReadingsFailsItsPreview) {
  // The first rewrite adds a third chunk and changes the size. The second has the same length and
  // gets its old time back, so only the hash of its second chunk differs from the first reading.
  for (const std::string rewrite : {"first note\n\n\nsecond note\n\n\nthird note", "first note\n\n\nsecond NOTE"}) {
    const std::string path = write("c.txt", "first note\n\n\nsecond note");
    RewritingSink sink(path, rewrite);
    sink.size_before = fs::file_size(path);
    const ImportPreviewTotals totals = import_preview_stream(store(), {path}, SplitOptions{}, nullptr, nullptr, sink);
    EXPECT_EQ(sink.begun, 1) << rewrite;
    // The file had begun, so its failure takes the place of file_end: the sink gets file_failed
    // once, and chunks already handed on do not count in the totals.
    EXPECT_EQ(sink.ended, 0) << rewrite;
    ASSERT_EQ(sink.failed.size(), 1u) << rewrite;
    ASSERT_TRUE(sink.failed[0].error);
    EXPECT_EQ(sink.failed[0].error->code, "import_file");
    EXPECT_EQ(totals.total_chunks, 0u);
  }
}

TEST_F(ImportPlanTest, ReImportAfterEditsUpdatesCreatesAndDetaches) {
  const std::string path = write("n.txt", "alpha one\n\n\nbeta two\n\n\ngamma three\n\n\ndelta four");
  const ImportReport first = commit(plan_of(preview({path}), kStackA));
  EXPECT_EQ(first.created, 4u);
  EXPECT_FALSE(first.snapshot);
  // Unchanged: nothing new, nothing written to the chunk rows.
  const ImportPreview same = preview({path});
  EXPECT_EQ(outcomes(same.files[0]), (std::vector<O>(4, O::unchanged)));
  // The preview was given no stack. It reports the one remembered from the first commit of this
  // path.
  EXPECT_EQ(same.files[0].stack_id, std::string(kStackA));

  // beta edited, gamma gone, epsilon new.
  write("n.txt", "alpha one\n\n\nbeta two, edited\n\n\ndelta four\n\n\nepsilon five");
  const ImportPreview edited = preview({path});
  // The edited paragraph is paired with beta's stored chunk and becomes an update instead of a new
  // note, although gamma between it and delta is gone. Gamma has no fresh chunk to match, so it
  // shows only in `unlinked`.
  EXPECT_EQ(outcomes(edited.files[0]), (std::vector<O>{O::unchanged, O::update, O::unchanged, O::create}));
  EXPECT_EQ(edited.files[0].unlinked, 1u);
  // A changed paragraph is a change of the note, not a touch of it: the
  // last-touched order stays.
  exec("UPDATE notes SET modified_at = '2020-01-01T00:00:00.000Z', touched_at = '2020-01-01T00:00:00.000Z'");
  const ImportReport second = commit(plan_of(edited, kStackA));
  EXPECT_EQ(second.updated, 1u);
  EXPECT_EQ(text("SELECT n.touched_at FROM notes n JOIN bodies b ON b.note_id = n.id WHERE b.plain_text = ?1",
                 {"beta two, edited"}),
            "2020-01-01T00:00:00.000Z");
  EXPECT_NE(text("SELECT n.modified_at FROM notes n JOIN bodies b ON b.note_id = n.id WHERE b.plain_text = ?1",
                 {"beta two, edited"}),
            "2020-01-01T00:00:00.000Z");
  EXPECT_EQ(second.created, 1u);
  EXPECT_EQ(second.unlinked, 1u);
  // Four notes from the first import and epsilon. Gamma's note stays in the stack; only its chunk
  // row is marked detached.
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE stack_id = ?1", {kStackA}), 5);
  EXPECT_EQ(text("SELECT b.plain_text FROM bodies b JOIN import_chunks c ON c.note_id = b.note_id WHERE c.ordinal = 1 "
                 "AND c.detached_at IS NULL"),
            "beta two, edited");
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks WHERE detached_at IS NOT NULL"), 1);

  // The user edits a note: a later change of its paragraph leaves the user's text.
  exec("UPDATE bodies SET body_hash = 'user edit' WHERE plain_text = 'alpha one'");
  write("n.txt", "alpha one, changed\n\n\nbeta two, edited\n\n\ndelta four\n\n\nepsilon five");
  EXPECT_EQ(preview({path}).files[0].chunks[0].outcome, O::unchanged);

  // The old text again re-attaches the detached chunk.
  write("n.txt", "alpha one\n\n\nbeta two, edited\n\n\ngamma three\n\n\ndelta four\n\n\nepsilon five");
  commit(plan_of(preview({path}), kStackA));
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks WHERE detached_at IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 5);
}

// Ten new notes are still committed without a snapshot and the eleventh brings one. The report
// gives the bare file name, which is found in the backups directory under the store's data
// directory.
TEST_F(ImportPlanTest, SnapshotOnlyAboveTenNewNotes) {
  const std::string ten = write("ten.txt", paragraphs(10));
  EXPECT_FALSE(commit(plan_of(preview({ten}), kStackA)).snapshot);
  const std::string eleven = write("eleven.txt", paragraphs(11, "other"));
  const ImportReport r = commit(plan_of(preview({eleven}), kStackA));
  ASSERT_TRUE(r.snapshot);
  EXPECT_TRUE(r.snapshot->starts_with("pre-import-")) << *r.snapshot;
  EXPECT_TRUE(fs::exists(store().data_dir() / "backups" / *r.snapshot));
}

TEST_F(ImportPlanTest, FilesNamingOneNewStackShareItAndEmptyOnesWriteNothing) {
  const std::string a = write("a.txt", "note in a");
  const std::string b = write("b.txt", "note in b");
  const std::string c = write("c.txt", "only skipped");
  ImportPlan plan = plan_of(preview({a, b, c}), std::nullopt, "Imported");
  // Names are compared without the blanks around them, so this is the same new stack as the first
  // file's. The first file creates it and the second reports the same id with stack_created false.
  plan.files[1].new_stack->name = "  Imported ";
  plan.files[2].new_stack->name = "Other";
  // With its only chunk skipped the third file has nothing to write, so neither its new stack nor
  // a row for its path is made; the report still lists the file and counts the skip.
  plan.files[2].chunks[0].skip = true;
  const ImportReport r = commit(plan);
  ASSERT_EQ(r.files.size(), 3u);
  EXPECT_TRUE(r.files[0].stack_created);
  EXPECT_FALSE(r.files[1].stack_created);
  EXPECT_EQ(r.files[0].stack_id, r.files[1].stack_id);
  EXPECT_FALSE(r.files[2].stack_id);
  EXPECT_EQ(r.skipped, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM stacks WHERE name = 'Imported'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM stacks WHERE name = 'Other'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM import_files WHERE path = ?1", {file_path_key(c)}), 0);
}

TEST_F(ImportPlanTest, PlanValidationAndStackChoice) {
  add_stack(kStackB, "off");
  const std::string a = write("a.txt", "note in a");
  ImportPlan twice = plan_of(preview({a}), kStackA);
  twice.files.push_back(twice.files[0]);
  // The plan is compared by path key, so another spelling of the same file is still a duplicate,
  // and the message quotes the spelling of the second entry.
  twice.files[1].path = files.path().string() + "/./a.txt";
  EXPECT_EQ(import_check_plan(store(), twice, nullptr).error().detail(), twice.files[1].path + " is in this plan twice");
  ImportPlan both = plan_of(preview({a}), kStackA, "New");
  EXPECT_EQ(import_check_plan(store(), both, nullptr).error().detail(),
            a + " has to name one stack, an existing one or a new one");
  ImportPlan neither = plan_of(preview({a}), std::nullopt);
  EXPECT_EQ(import_commit_plan(store(), neither, nullptr, nullptr).error().code(), ErrorCode::invalid_input);

  // A path goes back to its first stack; the other files of the plan still commit.
  commit(plan_of(preview({a}), kStackA));
  const std::string b = write("b.txt", "note in b");
  const std::string c = write("c.txt", "note in c");
  ImportPlan plan = plan_of(preview({b, a, c}), kStackB);
  // A refused stack choice does not fail the check. The refusal stands on the file and names the
  // stack it belongs to, while its chunks are still matched and counted.
  const ImportCheck check = *import_check_plan(store(), plan, nullptr);
  ASSERT_TRUE(check.files[1].refusal);
  EXPECT_EQ(check.files[1].refusal->code, "imported_into_another_stack");
  EXPECT_EQ(check.files[1].refusal->stack_id, std::string(kStackA));
  EXPECT_EQ(check.files[1].counts.unchanged, 1u);
  // The commit treats the same refusal as an error of that file: b and c are written, a is listed
  // under errors.
  const ImportReport r = commit(plan);
  EXPECT_EQ(r.files.size(), 2u);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].path, a);
  EXPECT_EQ(r.errors[0].error.stack_id, std::string(kStackA));
}

TEST_F(ImportPlanTest, AFileFailingLateLeavesNothingOfItself) {
  // 300 paragraphs have the ordinals 0 to 299, so the trigger below lets all the chunk rows but
  // the last go in. The failure thus comes when nearly all of the file's work has to be undone.
  const std::string big = write("big.txt", paragraphs(300));
  const std::string ok = write("ok.txt", "fine note");
  ImportPlan plan = plan_of(preview({big, ok}), kStackA);
  // The database refuses the file's last chunk row.
  exec("CREATE TEMP TRIGGER fail_late BEFORE INSERT ON import_chunks WHEN NEW.ordinal = 299 "
       "BEGIN SELECT RAISE(ABORT, 'late failure'); END");
  std::vector<ImportProgress> events;
  auto r = import_commit_plan(store(), plan, nullptr, [&](const ImportProgress& p) { events.push_back(p); });
  ASSERT_TRUE(r);
  ASSERT_EQ(r->errors.size(), 1u);
  // The error carries the number of chunks planned for the file, not how many were written before
  // it failed.
  EXPECT_EQ(r->errors[0].chunks, 300u);
  EXPECT_EQ(r->created, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM import_files"), 1);
  // Before, at least every 50 chunks, and after the big file; before and after the other.
  ASSERT_GE(events.size(), 2u + 5u + 2u);
  EXPECT_EQ(events.front().chunks_total, 300u);
  EXPECT_EQ(events[events.size() - 3].chunks_done, 300u);
  EXPECT_EQ(events.back().file_index, 1u);
}

TEST_F(ImportPlanTest, AFileGoneSinceItsPreviewIsWrittenFromThePlan) {
  const std::string gone = write("gone.txt", "first note\n\n\nsecond note");
  const ImportPlan plan = plan_of(preview({gone}), kStackA);
  // The plan carries the chunks' texts and the file's time, so the commit does not need the file
  // any more and its absence is no error.
  fs::remove(gone);
  const ImportReport r = commit(plan);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.created, 2u);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE stack_id = ?1", {kStackA}), 2);
  // The planned time stands for the file's, and it has no length now.
  EXPECT_EQ(text("SELECT mtime || ' ' || size FROM import_files WHERE path = ?1", {file_path_key(gone)}),
            time_format_stamp(plan.files[0].mtime) + " 0");
}

// Chunks handed one at a time by a source that can fail partway through a
// given walk, as a reader of the page's plan would on a bad chunk.
class CountingSource final : public ImportChunkSource {
 public:
  explicit CountingSource(int n) : n_(n) {}
  // Counts the walks from 1, so the default fail_on_walk of 0 matches none. The failure comes at
  // the last chunk, after all the others of that walk were handed on. A failure of the visitor
  // ends the walk and is returned to the caller.
  Status walk(std::size_t, const Visit& visit) const override {
    ++walks;
    for (int i = 0; i < n_; ++i) {
      if (walks == fail_on_walk && i == n_ - 1) return fail(CoreError::invalid_input("bad chunk"));
      PlannedChunk chunk;
      chunk.text = "streamed note " + std::to_string(i);
      QUILLORY_TRY(visit(chunk));
    }
    return {};
  }
  // Mutable because walk is const in the interface, while the test has to know which walk it is
  // in.
  mutable int walks = 0;
  int fail_on_walk = 0;

 private:
  int n_;
};

TEST_F(ImportPlanTest, AStreamedCommitWritesWhatTheSourceHandsOnOrNothing) {
  ImportPlan plan;
  plan.files.emplace_back();
  // The file's own text plays no part: the planned file has no chunks of its own and the notes
  // come from the source.
  plan.files[0].path = write("s.txt", "unused");
  plan.files[0].stack_id = kStackA;
  CountingSource failing(120);
  failing.fail_on_walk = 4;  // counting, matching for the snapshot, matching in the file's write, writing
  auto r = import_commit_stream(store(), plan, failing, nullptr, nullptr);
  // The bad chunk is an error of its file inside the report, so the commit itself succeeds. The
  // 119 chunks handed on before it in the writing walk leave no rows behind.
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->errors.size(), 1u);
  EXPECT_EQ(r->errors[0].error.code, "invalid_input");
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks"), 0);

  CountingSource source(120);
  r = import_commit_stream(store(), plan, source, nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->created, 120u);
  // 120 new notes are above the ten that need a snapshot, and they have to be counted by walking
  // the source, as the plan lists none.
  EXPECT_TRUE(r->snapshot);
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks"), 120);
}

TEST_F(ImportPlanTest, ChoosingToSealNeedsTheVault) {
  const std::string a = write("a.txt", "secret note");
  ImportPlan plan = plan_of(preview({a}), kStackA);
  plan.files[0].chunks[0].vault = true;
  // With no vault set up the whole commit is refused, instead of the one file being listed under
  // errors, and no note is written unsealed.
  EXPECT_EQ(import_commit_plan(store(), plan, nullptr, nullptr).error().code(), ErrorCode::vault_not_set_up);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 0);
}

TEST_F(ImportPlanTest, AnExportedStackComesBackExactly) {
  NewNote with_blank;
  // The empty paragraphs lie inside one note. The companion records where notes end, so the export
  // still comes back as two chunks and not split at that gap.
  with_blank.html = "<p>first</p><p></p><p></p><p>still first</p>";
  create(with_blank);
  create("<p>second</p>");
  const fs::path out = files.path() / "export.txt";
  ASSERT_TRUE(export_to_file(store(), kStackA, out));
  const ImportPreview p = preview({out.string()});
  ASSERT_EQ(p.files[0].chunks.size(), 2u);
  EXPECT_FALSE(p.files[0].companion_warning);
  // No commit has run yet, but the exported notes are already recognised as the ones in the store,
  // and importing the file changes nothing.
  EXPECT_EQ(outcomes(p.files[0]), (std::vector<O>{O::unchanged, O::unchanged}));
  const ImportReport r = commit(plan_of(p, kStackA));
  EXPECT_EQ(r.unchanged, 2u);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 2);
  // Without its companion the file is split the ordinary way, with the warning.
  fs::remove(export_companion_path(out));
  // No companion lies beside the file now, but the store still lists the path as an export, and
  // that alone brings the warning. An ordinary text file without a companion gets none.
  const ImportPreview bare = preview({out.string()});
  ASSERT_TRUE(bare.files[0].companion_warning);
  EXPECT_EQ(*bare.files[0].companion_warning, kCompanionWarning);
}

}  // namespace
}  // namespace quillory
