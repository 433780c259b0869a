/*
 * Checks which command lines are answered with text and which start the program, by passing
 * argument lists through a helper that adds the program's path.
 */
#include "desktop/main/program_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory::desktop {
namespace {

// The scan begins at index 1, so without a path in front the first argument of each case would be
// skipped.
std::optional<std::string> info(std::vector<const char*> args) {
  args.insert(args.begin(), "/usr/bin/quillory");
  return program_info_text(std::span<const char* const>(args.data(), args.size()));
}

TEST(ProgramInfo, HelpAndVersionAreAnsweredBeforeAnythingStarts) {
  EXPECT_EQ(info({"--version"}), "quillory 0.1.0\n");
  // The file name is passed over and "--version" stands before "--help", so the version is
  // printed.
  EXPECT_EQ(info({"notes.txt", "--version", "--help"}), "quillory 0.1.0\n") << "the first one decides";
  for (const char* help : {"--help", "-h"}) {
    const auto text = info({"--quick", help});
    ASSERT_TRUE(text) << help;
    EXPECT_TRUE(text->starts_with("Usage: quillory ")) << help;
    EXPECT_NE(text->find("--minimized"), std::string::npos);
  }
  // What the program starts with, arguments merely alike and options it does
  // not know start it.
  for (const auto& args : std::vector<std::vector<const char*>>{{},
                                                                {"--quick"},
                                                                {"--minimized", "notes.txt"},
                                                                {"--Help"},
                                                                {"---version"},
                                                                {"help"},
                                                                {"--no-such-option", "-draft.txt", "-x", "--"}}) {
    // An empty list means only the program's path was given; the message tests for that because
    // args[0] would not exist.
    EXPECT_FALSE(info(args)) << (args.empty() ? "(none)" : args[0]);
  }
}

}  // namespace
}  // namespace quillory::desktop
