#include "desktop/login_item/desktop_entry.h"

#include <gtest/gtest.h>

namespace quillory::desktop {
namespace {

TEST(DesktopEntry, QuotesTheExecPathByTheEntryRules) {
  const struct {
    std::string path;
    std::string quoted;
  } cases[] = {
      {"/usr/bin/quillory", R"("/usr/bin/quillory")"},
      {"/opt/My Notes/quillory", R"("/opt/My Notes/quillory")"},
      {"/opt/a\"b", R"("/opt/a\\"b")"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
      {"/opt/100%/%f", R"("/opt/100%%/%%f")"},
      {"/opt/caf\xC3\xA9/q", "\"/opt/caf\xC3\xA9/q\""},
  };
  for (const auto& c : cases) {
    auto q = exec_quoted_path(c.path);
    ASSERT_TRUE(q) << c.path;
    EXPECT_EQ(*q, c.quoted) << c.path;
  }
  for (const std::string& bad : {std::string("/opt/a\nb"), std::string("/opt/\t"), std::string("/opt/\x7f"),
                                std::string("/opt/\xC3"), std::string("/opt/\xFF\xFE")}) {
    EXPECT_FALSE(exec_quoted_path(bad)) << bad;
  }
}

TEST(DesktopEntry, WritesTheEntryAndReadsTheDesktopsOwnSwitches) {
  const std::string text = autostart_entry("Quillory", R"("/usr/bin/quillory")");
  EXPECT_NE(text.find("\nName=Quillory\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/usr/bin/quillory\" --minimized\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=com.tallowmere.quillory\n"), std::string::npos);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n"));
  EXPECT_TRUE(autostart_entry_enabled(text));

  const struct {
    std::string text;
    bool enabled;
  } cases[] = {
      {text + "Hidden=true\n", false},
      {text + "Hidden = true\n", false},
      {text + "Hidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\nExec=x\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      // Only the main group counts.
      {"[Desktop Entry]\nExec=x\n[Desktop Action off]\nHidden=true\n", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_entry_enabled(c.text), c.enabled) << c.text;
}

}  // namespace
}  // namespace quillory::desktop
