/*
 * Checks how offered shelf entries are marked against the theme folders and the catalog of one app
 * instance, and how the shelf's on/off setting is read, saved and announced. The first test writes
 * folders straight to disk, marks the same six entries before and after one catalog addition, and
 * compares the results by position. The others run without a store, or flip the setting and read
 * the recorded events.
 */
#include "desktop/app/theme_shelf_marks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/store/store.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_test_support.h"
#include "desktop/app/theme_accessors.h"

namespace quillory::desktop {
namespace {

// Apart from id and name the fields are fixed, which lets the tests compare against constants such
// as 10 bytes.
theme_shelf::Entry entry(std::string id) { return {id, "Name " + id, "feel", false, 10, std::string(64, 'a')}; }

// Each stream is a temporary that closes at the end of its statement, so the files are complete on
// disk when the marks are read.
void make_theme_folder(const std::filesystem::path& themes, const std::string& id, bool with_css) {
  std::filesystem::create_directories(themes / id);
  std::ofstream(themes / id / "theme.json") << "{}";
  if (with_css) std::ofstream(themes / id / "theme.css") << "body{}";
}

TEST(ThemeShelfMarks, MarksEachEntryByWhatThisPcHas) {
  AppFixture f;
  auto dir = state_themes_dir(*f.app);
  ASSERT_TRUE(dir) << dir.error().code;
  make_theme_folder(*dir, "sticky", true);   // a core id stays built in
  make_theme_folder(*dir, "ocean", true);
  make_theme_folder(*dir, "half-done", false);  // no theme.css: not a theme

  const std::vector<theme_shelf::Entry> offered = {entry("sticky"), entry("polaroid"), entry("ocean"),
                                                   entry("half-done"), entry("never-seen"), entry("zine")};
  auto before = theme_shelf_marks(*f.app, offered);
  ASSERT_TRUE(before) << before.error().code;
  // The loop below indexes the answer by the offered list's size, so a shorter answer has to stop
  // the test here.
  ASSERT_EQ(before->size(), offered.size());
  struct Want { ShelfThemeState state; bool catalog; };
  // One row per offered entry, in the same order: polaroid and zine come from the catalog, and
  // ocean counts as installed through its folder.
  const Want want[] = {{ShelfThemeState::built_in, false}, {ShelfThemeState::available, true},
                       {ShelfThemeState::installed, false}, {ShelfThemeState::available, false},
                       {ShelfThemeState::available, false}, {ShelfThemeState::available, true}};
  for (std::size_t i = 0; i < offered.size(); ++i) {
    EXPECT_EQ((*before)[i].id, offered[i].id);
    EXPECT_EQ((*before)[i].name, offered[i].name);
    EXPECT_EQ((*before)[i].bytes, 10u);
    EXPECT_EQ((*before)[i].state, want[i].state) << offered[i].id;
    EXPECT_EQ((*before)[i].catalog, want[i].catalog) << offered[i].id;
  }

  // Adding "snapshot" marks the retired id that names it as added.
  ASSERT_TRUE(state_theme_catalog_add(*f.app, {"snapshot"}));
  // Only polaroid turns to added. Zine is a catalog entry too and must stay available, so one
  // addition does not mark the whole catalog.
  auto after = theme_shelf_marks(*f.app, offered);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[1].state, ShelfThemeState::added);
  EXPECT_EQ((*after)[5].state, ShelfThemeState::available);
  // Comparing the whole text also pins the key order and the state being written as a word.
  EXPECT_EQ(json_to_string((*after)[1]),
            R"({"id":"polaroid","name":"Name polaroid","feel":"feel","bytes":10,"state":"added","catalog":true})");
  EXPECT_EQ(shelf_theme_state_text((*after)[0].state), "builtIn");
}

TEST(ThemeShelfMarks, AnEmptyShelfStillNeedsAnOpenStore) {
  // The empty optional gives the fixture no store path, so even an empty list must answer an error
  // and not an empty success.
  AppFixture f(std::optional<std::filesystem::path>{});
  auto marks = theme_shelf_marks(*f.app, {});
  ASSERT_FALSE(marks);
  EXPECT_EQ(marks.error().code, "no_store");
  EXPECT_EQ(state_theme_shelf_enabled(*f.app).error().code, "no_store");
}

TEST(ThemeShelfSwitchAccessors, OnByDefaultAndSavedWithAnAnnouncement) {
  AppFixture f;
  EXPECT_EQ(state_theme_shelf_enabled(*f.app), true);
  // Events recorded so far are dropped, so the first one seen below comes from the set call.
  f.shell->clear_events();
  EXPECT_EQ(state_theme_shelf_set(*f.app, false), false);
  EXPECT_EQ(state_theme_shelf_enabled(*f.app), false);
  auto seen = f.shell->events("main");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].name, "data-changed");
  EXPECT_NE(seen[0].payload.find("settings"), std::string::npos);
  EXPECT_EQ(state_theme_shelf_set(*f.app, true), true);
}

}  // namespace
}  // namespace quillory::desktop
