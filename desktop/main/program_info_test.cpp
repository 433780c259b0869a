#include "desktop/main/program_info.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillory::desktop {
namespace {

std::optional<std::string> info(std::vector<const char*> args) {
  args.insert(args.begin(), "/usr/bin/quillory");
  return program_info_text(std::span<const char* const>(args.data(), args.size()));
}

std::optional<std::string> option_error(std::vector<const char*> args) {
  args.insert(args.begin(), "/usr/bin/quillory");
  return program_option_error(std::span<const char* const>(args.data(), args.size()));
}

TEST(ProgramInfo, HelpAndVersionAreAnsweredBeforeAnythingStarts) {
  EXPECT_EQ(info({"--version"}), "quillory 0.1.0\n");
  EXPECT_EQ(info({"notes.txt", "--version", "--help"}), "quillory 0.1.0\n") << "the first one decides";
  for (const char* help : {"--help", "-h"}) {
    const auto text = info({"--quick", help});
    ASSERT_TRUE(text) << help;
    EXPECT_TRUE(text->starts_with("Usage: quillory ")) << help;
    EXPECT_NE(text->find("--minimized"), std::string::npos);
  }
  // What the program starts with, and arguments merely alike, start it.
  for (const auto& args : std::vector<std::vector<const char*>>{
           {}, {"--quick"}, {"--minimized", "notes.txt"}, {"--Help"}, {"---version"}, {"help"}}) {
    EXPECT_FALSE(info(args)) << (args.empty() ? "(none)" : args[0]);
  }
}

TEST(ProgramInfo, AnUnknownOptionIsNamedWithTheUsage) {
  for (const auto& [args, named] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"--no-such-option"}, "--no-such-option"},
           {{"--quick", "notes.txt", "--Quick"}, "--Quick"},
           {{"-x", "--y"}, "-x"},
           {{"--"}, "--"},
       }) {
    const auto text = option_error(args);
    ASSERT_TRUE(text) << named;
    EXPECT_TRUE(text->starts_with("quillory: unknown option " + named + "\nUsage: quillory ")) << *text;
  }
  for (const auto& args : std::vector<std::vector<const char*>>{
           {}, {"--quick", "--minimized"}, {"notes.txt", "-"}, {"--minimized", "missing.txt"}}) {
    EXPECT_FALSE(option_error(args)) << (args.empty() ? "(none)" : args[0]);
  }
}

}  // namespace
}  // namespace quillory::desktop
