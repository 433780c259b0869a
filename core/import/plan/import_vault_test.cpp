// Importing with the Vault: sealing chunks, and re-importing a file whose
// notes were sealed, with the Vault unlocked and locked.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <utility>

#include "core/import/plan/import_commit.h"
#include "core/import/plan/import_preview.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using notes_test::kStackA;
using O = ChunkOutcome;

class ImportVaultTest : public vault_test::VaultTest {
 protected:
  TempDir files;

  std::string write(const std::string& text) {
    const fs::path p = files.path() / "v.txt";
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    return p.string();
  }
  ImportPreview preview(const std::string& path, const VaultSession* s) {
    return import_preview_files(store(), {path}, SplitOptions{}, s, nullptr);
  }
  ImportPlan plan_of(const ImportPreview& p) {
    ImportPlan plan;
    PlannedFile pf;
    pf.path = p.files[0].path;
    pf.mtime = p.files[0].mtime;
    pf.stack_id = kStackA;
    for (const auto& c : p.files[0].chunks) pf.chunks.push_back(PlannedChunk{.text = c.text});
    plan.files.push_back(pf);
    return plan;
  }
  // Eleven paragraphs imported, so a snapshot came first (its name, empty
  // when none), and the plan that seals the first of them on a re-import.
  std::pair<std::string, ImportPlan> imported_then_sealing() {
    std::string text;
    for (int i = 0; i < 11; ++i) text += "paragraph " + std::to_string(i) + "\n\n\n";
    const std::string path = write(text);
    auto first = import_commit_plan(store(), plan_of(preview(path, nullptr)), nullptr, nullptr);
    ImportPlan seal = plan_of(preview(path, session_.get()));
    seal.files[0].chunks[0].vault = true;
    return {first && first->snapshot ? *first->snapshot : std::string(), std::move(seal)};
  }
};

TEST_F(ImportVaultTest, SealedChunksAreRecognisedOnlyWhileTheVaultIsOpen) {
  const std::string path = write("plain paragraph\n\n\nmy secret paragraph\n\n\nlast paragraph");
  ImportPlan plan = plan_of(preview(path, session_.get()));
  plan.files[0].chunks[1].vault = true;
  plan.files[0].chunks[1].vault_label = "Bank";
  auto first = import_commit_plan(store(), plan, session_.get(), nullptr);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->vaulted, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks WHERE chunk_hash LIKE 'k1:%'"), 1);

  // Unlocked: the sealed paragraph is the same chunk.
  const ImportPreview open = preview(path, session_.get());
  EXPECT_FALSE(open.files[0].held_file);
  EXPECT_TRUE(open.files[0].chunks[1].matched_sealed);
  EXPECT_EQ(open.files[0].chunks[1].outcome, O::unchanged);

  // Locked: it cannot be compared, so the file is held and nothing is released.
  write("plain paragraph\n\n\nmy secret paragraph\n\n\nlast paragraph\n\n\nnew paragraph");
  const ImportPreview locked = preview(path, nullptr);
  EXPECT_TRUE(locked.files[0].held_file);
  EXPECT_EQ(locked.files[0].chunks[1].outcome, O::held);
  EXPECT_EQ(locked.files[0].chunks[3].outcome, O::held);
  EXPECT_EQ(locked.files[0].unlinked, 0u);
  auto held = import_commit_plan(store(), plan_of(locked), nullptr, nullptr);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->held_files, 1u);
  EXPECT_EQ(held->created, 0u);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 3);
  // Asked to seal while locked, the commit refuses before writing.
  ImportPlan seal_locked = plan_of(locked);
  seal_locked.files[0].chunks[3].vault = true;
  EXPECT_EQ(import_commit_plan(store(), seal_locked, nullptr, nullptr).error().code(), ErrorCode::vault_locked);
}

TEST_F(ImportVaultTest, SealingAnExistingNoteReplacesTheRecentPreImportSnapshot) {
  const auto [snapshot, seal] = imported_then_sealing();
  ASSERT_FALSE(snapshot.empty());
  auto sealed = import_commit_plan(store(), seal, session_.get(), nullptr);
  ASSERT_TRUE(sealed) << sealed.error().display();
  EXPECT_EQ(sealed->vaulted, 1u);
  EXPECT_EQ(sealed->unchanged, 11u);
  // The pre-import snapshot held the note's plain text; it is gone now.
  EXPECT_FALSE(fs::exists(store().data_dir() / "backups" / snapshot));
}

// A reader elsewhere keeps the tidy-up from finishing, so the commit answers
// that it failed; the note is sealed all the same, and the snapshot holding its
// plain text goes as it does after a commit that tidied up.
TEST_F(ImportVaultTest, SealingAnExistingNoteReplacesTheSnapshotWhenTheTidyUpFails) {
  const auto [snapshot, seal] = imported_then_sealing();
  ASSERT_FALSE(snapshot.empty());

  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store().database_path().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM notes;", nullptr, nullptr, nullptr), SQLITE_OK);
  auto sealed = import_commit_plan(store(), seal, session_.get(), nullptr);
  sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(reader);

  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error().code(), ErrorCode::scrub_failed);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 1);
  EXPECT_FALSE(fs::exists(store().data_dir() / "backups" / snapshot));
}

}  // namespace
}  // namespace quillory
