/*
 * Checks the parser through a helper that turns a list of literals into the span it takes. One
 * test runs a table of command lines where help or version may hide other arguments, the other
 * looks at the two values and the exact error texts.
 */
#include "desktop/mcp/bridge_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillory::desktop {
namespace {

std::expected<BridgeOptions, std::string> parse(std::vector<const char*> args) {
  // The span points into this call's own vector, which lives until the result is built.
  return bridge_options_parse(std::span<const char* const>(args.data(), args.size()));
}

TEST(BridgeOptions, HelpAndVersionWinOverEverythingElse) {
  struct Case {
    std::vector<const char*> args;
    bool help, version;
  };
  const Case cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"--version"}, false, true},
      {{"--data-dir", "/tmp/q", "--version"}, false, true},
      {{"--bogus", "--help"}, true, false},  // a wrong argument does not hide the help
      {{"--data-dir"}, false, false},
  };
  for (const auto& c : cases) {
    const auto options = parse(c.args);
    // A case with neither flag set stands for a line that must be refused, so its error is
    // expected and the options are not looked at.
    if (!c.help && !c.version) {
      EXPECT_FALSE(options) << c.args[0];
      continue;
    }
    ASSERT_TRUE(options) << c.args[0];
    EXPECT_EQ(options->help, c.help) << c.args[0];
    EXPECT_EQ(options->version, c.version) << c.args[0];
    EXPECT_FALSE(options->data_dir) << "nothing else is taken: the bridge asks no program";
  }
  // The version is spelled out here, so this line has to change whenever QUILLORY_VERSION does.
  EXPECT_EQ(bridge_version_line(), "quillory-mcp 0.1.0\n");
  EXPECT_TRUE(kBridgeHelp.starts_with("Usage: quillory-mcp"));
}

TEST(BridgeOptions, TakesItsTwoValuesAndRefusesTheRest) {
  const auto options = parse({"--data-dir", "/tmp/q", "--app", "/usr/bin/quillory"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->data_dir, std::filesystem::path("/tmp/q"));
  EXPECT_EQ(options->app, std::filesystem::path("/usr/bin/quillory"));
  EXPECT_FALSE(options->help || options->version);
  EXPECT_EQ(parse({"--verbose"}).error(), "unknown argument --verbose");
  EXPECT_EQ(parse({"--app", ""}).error(), "--app needs a value");
}

}  // namespace
}  // namespace quillory::desktop
