#include "desktop/app/theme_accessors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/themes/theme_catalog.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_test_support.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

// What reached the main window, each event as its name, data-changed with its area.
std::vector<std::string> seen(const AppFixture& f) {
  std::vector<std::string> out;
  for (const auto& e : f.shell->events("main")) {
    out.push_back(e.name == "data-changed" ? e.name + " " + e.payload.substr(9, e.payload.find('"', 9) - 9) : e.name);
  }
  return out;
}

std::vector<std::string> added_catalog(AppState& app) {
  auto added = app_read(app, [](const Store& s) { return store_read(s, [](Connection& c) { return theme_catalog_added(c); }); });
  EXPECT_TRUE(added);
  return added ? *added : std::vector<std::string>{};
}

// Stacks from another PC arrive wearing themes: a catalogue theme new to this
// PC joins its list and the page is told to list its themes again; one the
// list holds already is only announced; other ids change nothing.
TEST(WornCatalogThemes, ANewCatalogThemeIsAddedAndThePageToldToListItsThemes) {
  LogCapture log;
  AppFixture f;
  (void)added_catalog(*f.app);  // the store is open before events are counted
  struct Case {
    std::vector<std::string> worn;
    std::vector<std::string> events;
    std::vector<std::string> catalog;
  };
  const Case cases[] = {
      {{"basic", "ocean-mist"}, {}, {}},  // a core built-in and an installed theme: nothing locked or announced
      {{"zine", "basic"}, {"data-changed appearance", "themes-changed"}, {"zine"}},
      {{"zine"}, {"data-changed appearance"}, {"zine"}},  // already listed
      {{"polaroid"}, {"data-changed appearance", "themes-changed"}, {"snapshot", "zine"}},  // its retired name
  };
  for (const Case& c : cases) {
    f.shell->clear_events();
    state_record_worn_catalog_themes(*f.app, c.worn);
    EXPECT_EQ(seen(f), c.events) << c.worn[0];
    EXPECT_EQ(added_catalog(*f.app), c.catalog) << c.worn[0];
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(WornCatalogThemes, AFailureIsLoggedSinceNobodyIsThereToAnswer) {
  TempDir outside;
  const auto blocker = outside.path() / "blocker";
  std::ofstream(blocker) << "a file where the data folder should be";
  AppFixture f(std::optional(blocker / "Quillory" / "quillory.db"));
  LogCapture log;
  state_record_worn_catalog_themes(*f.app, {"zine"});
  EXPECT_TRUE(f.shell->events("main").empty());
  EXPECT_EQ(log.count("the catalog themes a stack from another PC wears were not added: "
                      "Quillory could not open your notes. (no_store)"),
            1u);
}

}  // namespace
}  // namespace quillory::desktop
