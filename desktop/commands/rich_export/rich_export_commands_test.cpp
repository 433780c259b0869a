/*
 * Drives the rich export commands end to end through the command fixture, with scripted dialog
 * answers and a headless PDF printer in place of the real ones. Each test sets up notes, picks the
 * options and the dialog's answer, then checks both the reply and what is left in the output
 * folder. The refusal tests also pin the order of the checks, by the error code that wins and by
 * how many dialogs were asked for. The PDF tests further check that the shared render state is
 * free again afterwards.
 */
#include "desktop/commands/rich_export/rich_export_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/export/rich/rich_test_support.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_session.h"
#include "desktop/app/vault_slot.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/platform/headless/headless_pdf_printer.h"
#include "desktop/rich_pdf/rich_pdf.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh fixture for each test, with an empty output folder and a PDF state registered on the
// handle, where cmd_export_rich looks it up.
struct RichExportCommands : ::testing::Test {
  CommandFixture f;
  std::shared_ptr<RichPdfState> pdf = std::make_shared<RichPdfState>();
  std::shared_ptr<platform::HeadlessPdfPrinter> printer;
  fs::path out = f.dir.path() / "out";

  RichExportCommands() {
    printer = std::make_shared<platform::HeadlessPdfPrinter>(
        [weak = std::weak_ptr(pdf)](std::string_view label, const platform::SchemeRequest& r) {
          const auto state = weak.lock();  // the state owns the printer: no cycle
          return state ? rich_pdf_serve(*state, label, r) : platform::SchemeAnswer::not_found();
        });
    pdf->printer = printer;
    f.ctx->handle()->manage(pdf);
    fs::create_directories(out);
  }

  // Builds the smallest valid argument set, with the Vault left out and unconfirmed. Tests change
  // single fields of the result to reach one refusal at a time; a missing stack is sent as JSON
  // null.
  nlohmann::json options(std::string format, std::optional<std::string> stack) {
    nlohmann::json o = {{"stackId", stack ? nlohmann::json(*stack) : nlohmann::json(nullptr)},
                        {"format", format},
                        {"spans", false},
                        {"palette", rich_test::palette()},
                        {"includeVault", false},
                        {"confirmed", false}};
    return {{"options", o}};
  }
  platform::Answer run(const nlohmann::json& args, std::optional<std::string> answer) {
    // The dialog's answer must be queued before the call, because the command asks for it while it
    // runs. An empty optional plays a cancelled dialog.
    f.dialogs->script(std::move(answer));
    return f.call("export_rich", args);
  }
  // If the reply is not an error, the check fails with the reply's text and a null JSON comes
  // back, so a value is not parsed as an error object.
  static nlohmann::json error_of(const platform::Answer& a) {
    EXPECT_EQ(a.kind, platform::Answer::Kind::error) << a.text;
    return a.kind == platform::Answer::Kind::error ? nlohmann::json::parse(a.text) : nlohmann::json();
  }
  // Two notes in the first stack. The strong tag and the escaped ampersand are there for the
  // Markdown test, and other tests rely on the count of two.
  std::string stack_with_notes() {
    const std::string stack = f.first_stack();
    f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>First <strong>one</strong></p>")}});
    f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>Second &amp; last</p>")}});
    return stack;
  }
};

TEST_F(RichExportCommands, UnknownFormatsAreRefusedBeforeAnyDialog) {
  // The format is compared byte for byte, so "PDF" is refused here although a file named
  // Report.PDF is a good destination for "pdf".
  for (const std::string format : {"PDF", "markdown", ""}) {
    const auto e = error_of(run(options(format, f.first_stack()), std::nullopt));
    EXPECT_EQ(e["code"], "export_format");
    EXPECT_EQ(e["message"], "Choose an export format.");
  }
  EXPECT_TRUE(f.dialogs->requests().empty());
}

TEST_F(RichExportCommands, MarkdownIsSavedWhereTheUserChose) {
  const std::string stack = stack_with_notes();
  // The upper-case extension is accepted for the format "md", and the file keeps the name as the
  // user typed it.
  const auto a = run(options("md", stack), (out / "Notes.MD").string());
  ASSERT_EQ(a.kind, platform::Answer::Kind::value) << a.text;
  EXPECT_EQ(nlohmann::json::parse(a.text), (nlohmann::json{{"exported", 2}, {"omittedVault", 0}}));
  // The two notes are joined by a rule between blank lines; the strong tag has become asterisks
  // and the entity a plain ampersand.
  EXPECT_EQ(read_file(out / "Notes.MD"), "First **one**\n\n---\n\nSecond & last");

  const auto request = f.dialogs->requests().back();
  EXPECT_EQ(request.title, "Export notes");
  EXPECT_EQ(request.extensions, std::vector<std::string>{"md"});
  EXPECT_EQ(request.suggested_name, "Quillory.md");
  EXPECT_EQ(request.filter_name, "Export file");
  // Only the destination: no temporary file stays beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST_F(RichExportCommands, CancelledDialogAnswersNullAndWritesNothing) {
  // The notes exist and the options are valid, so the cancelled dialog is the one reason that
  // nothing is written.
  const auto a = run(options("html", stack_with_notes()), std::nullopt);
  ASSERT_EQ(a.kind, platform::Answer::Kind::value);
  EXPECT_EQ(a.text, "null");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(RichExportCommands, DestinationsMustBeLocalFilesWithTheFormatsExtension) {
  const std::string stack = stack_with_notes();
  // Each name breaks the extension rule in its own way: the last extension is "txt", there is no
  // dot, the only dot comes first, and "htm" has three letters where "html" has four.
  for (const std::string bad : {"Report.pdf.txt", "Report", ".html", "Report.htm"}) {
    const auto e = error_of(run(options("html", stack), (out / bad).string()));
    EXPECT_EQ(e["code"], "export_path") << bad;
    EXPECT_EQ(e["message"], "Choose a local file with the selected export extension.");
  }
  // A file URL that names another host is refused, and so is a folder that does not exist, though
  // both names end in the right extension.
  EXPECT_EQ(error_of(run(options("html", stack), "file://server/share/x.html"))["code"], "export_path");
  EXPECT_EQ(error_of(run(options("html", stack), (out / "missing" / "x.html").string()))["code"], "export_path");
  EXPECT_TRUE(fs::is_empty(out));

  // The host "localhost" still means this machine, so this URL is taken as a local path.
  const auto a = run(options("html", stack), "file://localhost" + (out / "Report.HTML").string());
  ASSERT_EQ(a.kind, platform::Answer::Kind::value) << a.text;
  EXPECT_TRUE(read_file(out / "Report.HTML").starts_with("<!doctype html>"));
}

// A refused destination shows invalid_input's own message.
TEST_F(RichExportCommands, DestinationsInsideTheDataFolderOrOnAFolderAreRefused) {
  const std::string stack = stack_with_notes();
  fs::create_directories(out / "folder.md");
  // Both paths carry the right extension and lie in an existing folder, so they pass the path
  // rules. The refusal comes later, from the save itself, which is why the code is not
  // export_path.
  for (const fs::path& refused : {f.dir.path() / "Quillory" / "x.md", out / "folder.md"}) {
    const auto e = error_of(run(options("md", stack), refused.string()));
    EXPECT_EQ(e["code"], "invalid_input") << refused;
    EXPECT_EQ(e["message"], "Quillory could not accept that.") << refused;
  }
  EXPECT_FALSE(fs::exists(f.dir.path() / "Quillory" / "x.md"));
  EXPECT_TRUE(fs::is_empty(out / "folder.md"));
}

TEST_F(RichExportCommands, ExportStepRefusalsComeAfterTheDialog) {
  // Without a stack just "zip" is accepted. The format "md" is known, so the command's first check
  // lets it through and the export step refuses it.
  auto no_stack = options("md", std::nullopt);
  auto e = error_of(run(no_stack, (out / "a.md").string()));
  EXPECT_EQ(e["code"], "export_format");
  EXPECT_EQ(e["message"], "Choose a stack and export format.");

  // The same options are sent twice. Including the Vault without confirming is refused first; once
  // confirmed, the next check finds no session in the slot.
  auto unconfirmed = options("md", f.first_stack());
  unconfirmed["options"]["includeVault"] = true;
  e = error_of(run(unconfirmed, (out / "a.md").string()));
  EXPECT_EQ(e["code"], "export_confirmation");

  unconfirmed["options"]["confirmed"] = true;
  e = error_of(run(unconfirmed, (out / "a.md").string()));
  EXPECT_EQ(e["code"], "vault_locked");
  EXPECT_EQ(e["message"], "Unlock the Vault before exporting its entries.");

  auto bad_palette = options("md", f.first_stack());
  // Dropping one colour makes the palette invalid, and this is refused with the general code.
  bad_palette["options"]["palette"].erase(0);
  EXPECT_EQ(error_of(run(bad_palette, (out / "a.md").string()))["code"], "invalid_input");
  // One request for each of the four runs shows that these refusals came after the dialog.
  EXPECT_EQ(f.dialogs->requests().size(), 4u);
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(RichExportCommands, AVaultSessionThatRanOutAnswersTheVaultIsLocked) {
  // Unlocked an hour ago for five minutes: still installed, but run out.
  const auto session =
      vault_session_new(SecretBytes(kVaultKeySize), std::nullopt, time_now_ms() - std::chrono::minutes(61), 5);
  ASSERT_TRUE(emit_vault_unlocked(*f.app, session, 5, vault_lock_count(*f.app)));
  auto with_vault = options("md", stack_with_notes());
  with_vault["options"]["includeVault"] = true;
  with_vault["options"]["confirmed"] = true;
  const auto e = error_of(run(with_vault, (out / "a.md").string()));
  EXPECT_EQ(e["code"], "vault_locked");
  EXPECT_EQ(e["message"], "The Vault is locked.");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(RichExportCommands, ZipWithoutStackExportsEveryStackArchivedOnesToo) {
  const std::string first = stack_with_notes();
  // The second stack is archived after it gets its note. Two notes in the first stack and one here
  // make the three exported.
  const auto second = f.ok("stack_create", {{"new", {{"name", "Old"}}}});
  f.ok("note_create", {{"stackId", second["id"]}, {"new", new_note("<p>kept</p>")}});
  f.ok("stack_archive", {{"id", second["id"]}});
  const auto a = run(options("zip", std::nullopt), (out / "all.zip").string());
  ASSERT_EQ(a.kind, platform::Answer::Kind::value) << a.text;
  EXPECT_EQ(nlohmann::json::parse(a.text), (nlohmann::json{{"exported", 3}, {"omittedVault", 0}}));
  // Needs the unzip tool on the machine; -Z1 lists the entry names one per line. Each stack has
  // its own numbered folder in the bundle.
  const std::string names = rich_test::run("unzip -Z1 '" + (out / "all.zip").string() + "'");
  EXPECT_NE(names.find("stack-0001/notes.md"), std::string::npos);
  EXPECT_NE(names.find("stack-0002/notes.md"), std::string::npos);
}

TEST_F(RichExportCommands, PdfIsPrintedThroughTheHiddenWindowAndSaved) {
  const std::string stack = stack_with_notes();
  const auto a = run(options("pdf", stack), (out / "Report.PDF").string());
  ASSERT_EQ(a.kind, platform::Answer::Kind::value) << a.text;
  // The saved file must hold the printer's bytes and not the HTML, which proves that the job's
  // content was replaced before the save.
  const auto expected = platform::headless_pdf_bytes();
  EXPECT_EQ(read_file(out / "Report.PDF"), std::string(expected.begin(), expected.end()));
  // The window got the HTML document once, then closed.
  const auto all_served = printer->served();
  ASSERT_EQ(all_served.size(), 1u);
  const auto& served = all_served[0];
  EXPECT_EQ(served.status, 200);
  EXPECT_TRUE(std::string(served.body.begin(), served.body.end()).starts_with("<!doctype html>"));
  // The window, the pending document and the permit must all be gone, or the next PDF export would
  // be blocked or could find old content.
  EXPECT_TRUE(printer->open_windows().empty());
  EXPECT_TRUE(pdf->pending.empty());
  EXPECT_FALSE(pdf->busy.load());
}

TEST_F(RichExportCommands, PdfRefusalsLeaveNothingBehind) {
  const std::string stack = stack_with_notes();
  // Set by hand, so that the command meets a running render without a second thread. It must be
  // cleared again before the cases below.
  pdf->busy = true;  // another render holds the permit
  auto e = error_of(run(options("pdf", stack), (out / "a.pdf").string()));
  EXPECT_EQ(e["code"], "pdf_busy");
  EXPECT_EQ(e["message"], "A PDF export is already running. Please wait for it to finish.");
  pdf->busy = false;

  // One failure comes while printing and the other while opening the window; both reach the page
  // under the same code.
  printer->set_mode(platform::HeadlessPdfPrinter::Mode::fail_print);
  EXPECT_EQ(error_of(run(options("pdf", stack), (out / "a.pdf").string()))["code"], "pdf_failed");
  printer->set_mode(platform::HeadlessPdfPrinter::Mode::fail_window);
  EXPECT_EQ(error_of(run(options("pdf", stack), (out / "a.pdf").string()))["code"], "pdf_failed");

  // The short limit makes the printer that does not finish run out after 200 milliseconds, so the
  // test does not wait for the normal limit.
  pdf->limit = std::chrono::milliseconds(200);
  printer->set_mode(platform::HeadlessPdfPrinter::Mode::never_finish);
  e = error_of(run(options("pdf", stack), (out / "a.pdf").string()));
  EXPECT_EQ(e["code"], "pdf_failed");
  EXPECT_EQ(e["message"], "Quillory could not create this PDF. Please try HTML export.");
  EXPECT_TRUE(printer->open_windows().empty());
  EXPECT_TRUE(pdf->pending.empty());
  EXPECT_FALSE(pdf->busy.load());
  EXPECT_TRUE(fs::is_empty(out));
  // Refused renders take no number; the three that got a window used 1 to 3.
  EXPECT_EQ(pdf->counter.load(), 4u);
}

TEST_F(RichExportCommands, CopyNoteFormatsAnswersFourForms) {
  const std::string stack = f.first_stack();
  const auto note = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>Copy <a href=\"https://x.y/\">me</a></p>")}});
  const auto plain = f.ok("copy_note_formats", {{"noteId", note["id"]}});
  // The plain form matches the text stored with the note, while the HTML form below gains a rel
  // attribute on its link.
  EXPECT_EQ(plain["plain"], note["body"]["plainText"]);
  EXPECT_EQ(plain["markdown"], "Copy [me](https://x.y/)");
  EXPECT_EQ(plain["ai"], "Copy [me](https://x.y/)");
  EXPECT_EQ(plain["html"], "<p>Copy <a rel=\"noopener noreferrer\" href=\"https://x.y/\">me</a></p>");
  // A null palette must give the same four forms as leaving the palette out.
  EXPECT_EQ(f.ok("copy_note_formats", {{"noteId", note["id"]}, {"palette", nullptr}}), plain);

  // With a palette the HTML form is a whole document and no longer a fragment, and it has no top
  // heading.
  const auto styled = f.ok("copy_note_formats", {{"noteId", note["id"]}, {"palette", rich_test::palette()}});
  EXPECT_TRUE(styled["html"].get<std::string>().starts_with("<!doctype html>"));
  EXPECT_EQ(styled["html"].get<std::string>().find("<h1>"), std::string::npos);

  // Three kinds of bad input part ways here: a palette with one colour is refused by the core, an
  // unknown note id is not found, and a palette of the wrong type is rejected as an argument.
  EXPECT_EQ(f.error_code("copy_note_formats", {{"noteId", note["id"]}, {"palette", {"#000000"}}}), "invalid_input");
  EXPECT_EQ(f.error_code("copy_note_formats", {{"noteId", "01HZZZZZZZZZZZZZZZZZZZZZZZ"}}), "not_found");
  EXPECT_NE(f.rejection("copy_note_formats", {{"noteId", note["id"]}, {"palette", 5}}), "");
}

}  // namespace
}  // namespace quillory::desktop
