/*
 * Opens real stores in a temporary folder and checks what the full opening adds to the base one:
 * folders, device id, first stack and a settled picture folder. Most tests open a store, let it
 * close at the end of a block, and open the same path again to see what lasted.
 */
#include "core/opening/store_open_full.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/store_open.h"
#include "core/store/test_store.h"
#include "core/ids/ulid.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

class StoreOpenFullTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a folder.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path db() const { return data() / "quillory.db"; }

  // Records the error and answers nothing on failure, so each caller must assert the result before
  // using it.
  std::optional<Store> open() {
    auto s = store_open_full(db());
    EXPECT_TRUE(s) << s.error().display();
    if (!s) return std::nullopt;
    return std::move(*s);
  }

  // Gives each stack as name/colour in sort order, with '-' for a stack that has no colour.
  static std::vector<std::string> stacks(const Store& s) {
    auto r = store_read(s, [](Connection& c) {
      return core_result(query_rows(c, "SELECT name || '/' || coalesce(color, '-') FROM stacks ORDER BY sort, id", {},
                                    rows::text0));
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::vector<std::string>{};
  }

  static void exec(const Store& s, std::string_view sql) {
    auto r = store_read(s, [&](Connection& c) { return core_result(execute(c, sql, {})); });
    ASSERT_TRUE(r) << r.error().display();
  }

  TempDir dir_;
};

TEST_F(StoreOpenFullTest, FreshFolderGetsItsFoldersDeviceIdAndFirstStack) {
  std::string device;
  {
    // This store closes with the block, so the second open below works from what is on disk.
    auto s = open();
    ASSERT_TRUE(s);
    for (const char* sub : {"attachments", "attachments/tmp", "attachments/.trash", "backups", "themes"}) {
      EXPECT_TRUE(fs::is_directory(data() / sub)) << sub;
    }
    device = s->device_id();
    EXPECT_TRUE(ulid_decodes(device));
    EXPECT_EQ(stacks(*s), std::vector<std::string>{"Random/yellow"});
  }
  auto again = open();
  ASSERT_TRUE(again);
  // The id is made once and then read back. The stack list below shows likewise that a second open
  // adds no second "Random".
  EXPECT_EQ(again->device_id(), device);
  EXPECT_EQ(stacks(*again), std::vector<std::string>{"Random/yellow"});
}

TEST_F(StoreOpenFullTest, ExistingStacksKeepTheStoreWithoutRandom) {
  {
    // The base opening alone makes no first stack, so the one inserted here is the only one when
    // the full opening runs.
    auto base = store_open(db());
    ASSERT_TRUE(base) << base.error().display();
    // The stack is archived on purpose: even an archived one counts as existing and holds "Random"
    // back.
    exec(*base,
         "INSERT INTO stacks (id, name, sort, archived_at, created_at, modified_at) VALUES "
         "('01HZZZZZZZZZZZZZZZZZZZZZW1', 'Work', 0, '2026-01-02T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
         "'2026-01-01T00:00:00.000Z')");
  }
  auto s = open();
  ASSERT_TRUE(s);
  EXPECT_EQ(stacks(*s), std::vector<std::string>{"Work/-"});
}

TEST_F(StoreOpenFullTest, OpeningSettlesThePictureFolder) {
  std::string hash;
  {
    auto s = open();
    ASSERT_TRUE(s);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 'q'};
    auto pic = attachment_add_accessor(*s, png);
    ASSERT_TRUE(pic) << pic.error().display();
    hash = pic->hash;
  }
  const fs::path pictures = attachments_dir_of(data());
  const fs::path file = *attachment_file_path(pictures, hash);
  // A picture whose file was set aside while its row stayed, and the debris
  // of a write that never finished.
  fs::rename(file, pictures / ".trash" / hash);
  // The stream is a temporary, closed at the end of the statement, so the file is written before
  // the store opens.
  std::ofstream(pictures / "tmp" / "01HZZZZZZZZZZZZZZZZZZZZZZZ") << "half";

  // The store closes again at once. What counts is the folder it leaves: the picture back in place
  // and tmp emptied.
  ASSERT_TRUE(open());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(pictures / ".trash" / hash));
  EXPECT_TRUE(fs::is_empty(pictures / "tmp"));
}

TEST_F(StoreOpenFullTest, BaseFailureEndsTheOpen) {
  // The path is relative, which store_open does not take. Its error must come through unchanged,
  // with no data folder made.
  auto relative = store_open_full("quillory.db");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().code(), ErrorCode::db);
  EXPECT_FALSE(fs::exists(data()));
}

}  // namespace
}  // namespace quillory
