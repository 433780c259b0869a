// The feature commands that hand things to the desktop or read it: fonts,
// path reveal, the Claude set-up and the installed-theme listing.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/store/settings_table.h"
#include "core/store/store.h"
#include "desktop/commands/claude_setup.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/commands/import/user_text_file.h"
#include "desktop/platform/headless/headless_file_handover.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

// The handover is registered under its interface type, which is how the commands look it up, while
// the fixture keeps the headless type so tests can read what was revealed or opened and script
// failures.
struct HandoverFixture : CommandFixture {
  std::shared_ptr<platform::HeadlessFileHandover> handover = std::make_shared<platform::HeadlessFileHandover>();
  HandoverFixture() { ctx->handle()->manage<platform::FileHandover>(handover); }
};

// Neighbours are compared in lower case with a strict less-than, so two names that differ only in
// case would fail as duplicates. An empty list passes, as the fonts depend on the machine.
TEST(InstalledFonts, AnswersASortedListOfNames) {
  CommandFixture f;
  auto names = f.ok("installed_fonts");
  ASSERT_TRUE(names.is_array());
  for (std::size_t i = 1; i < names.size(); ++i) {
    auto a = names[i - 1].get<std::string>();
    auto b = names[i].get<std::string>();
    // The parameter is an unsigned char because tolower is undefined for negative values, which
    // the bytes of non-ASCII names can be where char is signed.
    std::ranges::transform(a, a.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::ranges::transform(b, b.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_LT(a, b);
  }
  CommandFixture bare(false);
  EXPECT_EQ(bare.error_code("installed_fonts"), "no_store");
  FcFini();  // fontconfig keeps its set-up for the process until asked to let go
}

TEST(SmartRevealPath, ShowsTheResolvedItemOnly) {
  HandoverFixture f;
  const auto file = f.dir.path() / "shown.txt";
  std::ofstream(file) << "x";
  fs::create_symlink(file, f.dir.path() / "link.txt");
  EXPECT_EQ(f.ok("smart_reveal_path", {{"path", (f.dir.path() / "link.txt").string()}}), nullptr);
  // The link's target is what gets revealed, not the link. The expected path is made canonical
  // too, since the temporary folder may itself lie behind a link.
  EXPECT_EQ(f.handover->revealed(), std::vector<fs::path>{fs::canonical(file)});
  EXPECT_TRUE(f.handover->opened().empty());

  // One path for each kind of refusal: relative, missing, holding a control character, and inside
  // /proc. All four must give the same error object, whose null path does not repeat what was
  // asked for.
  const std::string bads[] = {"shown.txt", (f.dir.path() / "missing.txt").string(),
                              (f.dir.path() / "a\tb").string(), "/proc/self/environ"};
  for (const auto& bad : bads) {
    auto a = f.call("smart_reveal_path", {{"path", bad}});
    ASSERT_EQ(a.kind, platform::Answer::Kind::error) << bad;
    EXPECT_EQ(nlohmann::json::parse(a.text),
              (nlohmann::json{{"code", "invalid_path"}, {"message", "This path cannot be shown in the file manager."}, {"path", nullptr}}));
  }
  // The path is good this time and the desktop fails, so the code differs from that of a refused
  // path.
  f.handover->fail_next("no file manager");
  EXPECT_EQ(f.error_code("smart_reveal_path", {{"path", file.string()}}), "path_unavailable");
  EXPECT_TRUE(f.changes().empty());
}

// The steps build on each other at one bundle path: first nothing is there, then a folder, then a
// real file.
TEST(ClaudeSetup, TheExtensionIsOpenedOrShownButMustBeAFile) {
  TempDir dir;
  platform::HeadlessFileHandover handover;
  const auto bundle = dir.path() / "quillory.mcpb";
  EXPECT_EQ(claude_extension_open(bundle, &handover).error().code, "claude_desktop_missing");
  // A folder with the bundle's name counts as a missing extension.
  fs::create_directory(bundle);
  EXPECT_EQ(claude_extension_open(bundle, &handover).error().message,
            "Couldn\u2019t find the extension. Reinstall Quillory, then try again.");
  fs::remove(bundle);
  std::ofstream(bundle) << "bundle";

  // No program is registered for .mcpb yet, so the file is shown in the file manager; once one is
  // registered, the same call opens it.
  EXPECT_EQ(claude_extension_open(bundle, &handover), "shown");
  EXPECT_EQ(handover.revealed(), std::vector<fs::path>{bundle});
  handover.register_program(".mcpb");
  EXPECT_EQ(claude_extension_open(bundle, &handover), "opened");
  EXPECT_EQ(handover.opened(), std::vector<fs::path>{bundle});
  handover.fail_next("no");
  EXPECT_EQ(claude_extension_open(bundle, &handover).error().code, "claude_desktop_unopened");
  // Having no handover at all gives the same code as a handover that fails.
  EXPECT_EQ(claude_extension_open(bundle, nullptr).error().code, "claude_desktop_unopened");
}

TEST(ClaudeSetup, TheCommandLineQuotesPathsForTheShell) {
  EXPECT_EQ(claude_code_command_text("/opt/My Apps/quillory"),
            "claude mcp add --scope user quillory -- '/opt/My Apps/quillory-mcp' --app '/opt/My Apps/quillory'");
  // Inside single quotes the shell leaves $ and backticks alone, so only the quote itself needs
  // work: it closes the string, adds an escaped quote and opens a new one, turning o'neil into
  // 'o'\''neil'.
  EXPECT_EQ(claude_code_command_text("/home/o'neil/$HOME/`x`/quillory"),
            "claude mcp add --scope user quillory -- '/home/o'\\''neil/$HOME/`x`/quillory-mcp' --app "
            "'/home/o'\\''neil/$HOME/`x`/quillory'");
  CommandFixture f(false);  // no state needed: nothing is looked up
  // The bridge beside the program as the system resolved it (links followed).
  const auto program = fs::canonical("/proc/self/exe");
  EXPECT_EQ(f.ok("claude_code_command").get<std::string>(),
            "claude mcp add --scope user quillory -- '" + (program.parent_path() / "quillory-mcp").string() + "' --app '" +
                program.string() + "'");
}

TEST(ClaudeSetup, LastAskedIsNullUntilThePipeServedARequest) {
  CommandFixture f;
  EXPECT_EQ(f.ok("claude_last_asked"), nullptr);
  {
    std::lock_guard lock(f.app->claude_last_request_mutex);
    // 1,700,000,000 seconds after the epoch is 2023-11-14T22:13:20Z, and the remaining 123
    // milliseconds must survive as .123.
    f.app->claude_last_request = Timestamp(std::chrono::milliseconds(1'700'000'000'123));
  }
  EXPECT_EQ(f.ok("claude_last_asked"), "2023-11-14T22:13:20.123Z");
  CommandFixture bare(false);
  EXPECT_EQ(bare.error_code("claude_last_asked"), "no_store");
  EXPECT_EQ(bare.error_code("claude_desktop_add"), "no_store");
}

TEST(QuickCaptureRead, ReadsALocalTextFileAndDecodesIt) {
  CommandFixture f;
  const auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(f.dir.path() / name, std::ios::binary) << bytes;
    return (f.dir.path() / name).string();
  };
  // Line endings, blank lines and the trailing space come back unchanged, and the upper-case
  // extension is accepted.
  EXPECT_EQ(f.ok("quick_capture_read", {{"path", put("A.TXT", "one\r\n\r\n\r\ntwo ")}}), "one\r\n\r\n\r\ntwo ");
  // Gives "" when the call did not answer an error, so an unexpected success fails the comparison.
  const auto message = [&](const std::string& path) {
    auto a = f.call("quick_capture_read", {{"path", path}});
    return a.kind == platform::Answer::Kind::error ? nlohmann::json::parse(a.text)["message"].get<std::string>() : "";
  };
  // A file of that name was just written, but a bare name is not absolute and is refused.
  EXPECT_EQ(message("A.TXT"), "Choose a local text file.");
  // A name such as ".txt" has no extension by the rules of std::filesystem; the leading dot
  // belongs to the stem.
  for (const char* name : {"notes.md", ".txt", "notes.text", "notes"}) {
    EXPECT_EQ(message(put(name, "x")), "Choose a local text file.") << name;
  }
  // One byte over the limit fails, while the file of exactly the limit further down is read. Both
  // this file and the folder have acceptable names, so they fail at the reading step with the
  // other message.
  EXPECT_EQ(message(put("big.txt", std::string(kUserTextFileMaxBytes + 1, 'a'))), "Quillory could not read that file.");
  fs::create_directory(f.dir.path() / "folder.txt");
  EXPECT_EQ(message((f.dir.path() / "folder.txt").string()), "Quillory could not read that file.");
  EXPECT_TRUE(f.ok("quick_capture_read", {{"path", put("max.txt", std::string(kUserTextFileMaxBytes, 'a'))}}).is_string());
  CommandFixture bare(false);
  EXPECT_EQ(bare.error_code("quick_capture_read", {{"path", "/tmp/x.txt"}}), "no_store");
}

}  // namespace
}  // namespace quillory::desktop
