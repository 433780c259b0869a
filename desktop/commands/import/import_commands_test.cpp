// The import commands end to end through the headless shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/time/time.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/commands/import/import_state.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

struct ImportCommandsTest : ::testing::Test, CommandFixture {
  // The state starts empty for each test. The test about the data folder sets `held_file` itself.
  ImportCommandsTest() { ctx->handle()->manage(std::make_shared<ImportState>()); }
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir.path() / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. Writing the same name again replaces the content.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }
  // A plan taking every previewed chunk into `stack`.
  nlohmann::json plan_of(const nlohmann::json& preview, const std::string& stack) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : preview["files"]) {
      nlohmann::json chunks = nlohmann::json::array();
      for (const auto& c : f["chunks"]) {
        // The chunk's text travels in the plan, which is why a commit can succeed after the source
        // file is gone.
        chunks.push_back({{"skip", false}, {"text", c["text"]}, {"vault", false}, {"vaultLabel", nullptr}, {"color", nullptr},
                          {"kind", nullptr}, {"importAnyway", false}});
      }
      files.push_back({{"path", f["path"]}, {"mtime", f["mtime"]}, {"stackId", stack}, {"newStack", nullptr},
                       {"newestAtTop", false}, {"chunks", chunks}});
    }
    return {{"files", files}};
  }
  // Describes the file as it is at this moment, as the page would after a preview. A later write
  // to the file makes this description stale, which the recheck test relies on.
  nlohmann::json held_file(const fs::path& p, std::size_t chunks) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Seconds and nanoseconds are joined and then cut to whole milliseconds: 12 s and 345,678,901
    // ns become 12.345 s. floor also rounds to the earlier millisecond for times before 1970.
    const auto mtime = std::chrono::floor<std::chrono::milliseconds>(std::chrono::seconds{st.st_mtim.tv_sec} +
                                                                     std::chrono::nanoseconds{st.st_mtim.tv_nsec});
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < chunks; ++i) {
      // Default choices with empty ranges; the tests care about how many chunks there are, or set
      // one field afterwards.
      list.push_back({{"first", 0}, {"last", 0}, {"fromLine", 0}, {"toLine", nullptr}, {"skip", false},
                      {"vault", false}, {"importAnyway", false}});
    }
    return {{"path", p.string()}, {"mtime", time_format_stamp(Timestamp{mtime})}, {"size", st.st_size},
            {"leftOut", false}, {"stackId", nullptr}, {"newStackName", nullptr}, {"chunks", list}};
  }
};

TEST_F(ImportCommandsTest, PickFilesKeepsTheTextFilesOfAMixedAnswerInOrder) {
  EXPECT_EQ(ok("import_pick_files"), nlohmann::json::array());  // cancelled
  const fs::path one = write("one.txt", "1");
  const fs::path two = write("two b.TXT", "2");
  const fs::path bad = write("bad\xFF.txt", "3");
  const fs::path notes = write("notes.md", "4");
  dialogs->script_many({
      one.string(),
      "https://example.com/three.txt",             // not a file URL
      "file://" + (dir.path() / "two%20b.TXT").string(),  // a file URL is its path
      notes.string(),                              // not a text file
      (dir.path() / "gone.txt").string(),          // check_user_path refuses it
      "relative.txt",
      bad.string(),                                // not UTF-8
      "file://server/share/four.txt",              // a file URL on another host
  });
  // The two survivors keep the dialog's order. "two%20b.TXT" came as a file URL and is decoded to
  // "two b.TXT", and its upper-case extension is accepted.
  EXPECT_EQ(ok("import_pick_files"), (nlohmann::json{one.string(), two.string()}));
  const auto request = dialogs->requests().back();
  EXPECT_EQ(request.title, "Import text files");
  EXPECT_EQ(request.filter_name, "Text files");
  EXPECT_EQ(request.extensions, std::vector<std::string>{"txt"});
}

TEST_F(ImportCommandsTest, PreviewCheckCommitAndTheReport) {
  const std::string stack = first_stack();
  const fs::path file = write("notes.txt", "first note\n\n\nsecond note");
  // A relative path is refused for the whole call, and the empty event list below shows that the
  // core did not start on it.
  EXPECT_EQ(error_code("import_preview", {{"paths", {"notes.txt"}}, {"opts", {{"newestAtTop", false}}}}), "import_file");
  EXPECT_TRUE(events_named("import-preview-progress").empty());
  const auto preview = ok("import_preview", {{"paths", {file.string()}}, {"opts", {{"newestAtTop", false}}}});
  // Two blank lines separate the notes, so the text splits into "first note" and "second note".
  ASSERT_EQ(preview["files"][0]["chunks"].size(), 2u);
  // One file gives two events, one before it and one after it.
  EXPECT_EQ(events_named("import-preview-progress").size(), 2u);
  const auto plan = plan_of(preview, stack);
  const auto check = ok("import_check", {{"plan", plan}});
  EXPECT_EQ(check["files"][0]["counts"]["created"], 2);
  // The check counts what a commit would create but writes nothing, so no change is announced.
  EXPECT_TRUE(changes().empty());

  const auto report = ok("import_commit", {{"plan", plan}});
  EXPECT_EQ(report["created"], 2);
  EXPECT_EQ(changes(), (std::vector<std::string>{"stacks:1", "notes:1", "vault:1", "backups:1"}));
  // The page receives each progress payload with its keys in the record's
  // order, before the file and after it.
  std::vector<std::string> payloads;
  // Payloads are compared as raw text, because a parsed nlohmann::json object sorts its keys and
  // would hide their order.
  for (const auto& e : shell->events("main")) {
    if (e.name == "import-preview-progress" || e.name == "import-progress") payloads.push_back(e.name + " " + e.payload);
  }
  // dump adds the quotes and escapes, so the path can be placed into the expected JSON as it
  // stands.
  const std::string path = nlohmann::json(file.string()).dump();
  // The first preview event has a total of 0 because the file has not been split yet. The first
  // commit event already has 2, since the plan carries the chunks.
  EXPECT_EQ(payloads, (std::vector<std::string>{
                          R"(import-preview-progress {"fileIndex":0,"fileCount":1,"path":)" + path +
                              R"(,"chunksDone":0,"chunksTotal":0})",
                          R"(import-preview-progress {"fileIndex":0,"fileCount":1,"path":)" + path +
                              R"(,"chunksDone":2,"chunksTotal":2})",
                          R"(import-progress {"fileIndex":0,"fileCount":1,"path":)" + path +
                              R"(,"chunksDone":0,"chunksTotal":2})",
                          R"(import-progress {"fileIndex":0,"fileCount":1,"path":)" + path +
                              R"(,"chunksDone":2,"chunksTotal":2})",
                      }));
  // The report is handed out once, to the main window only.
  EXPECT_EQ(shell->invoke("pop", "take_import_report", "{}").text, "null");
  EXPECT_EQ(ok("take_import_report")["created"], 2);
  // The take above emptied the slot, so a second one finds nothing.
  EXPECT_EQ(ok("take_import_report"), nullptr);

  // A failed commit announces nothing and keeps the earlier report.
  ok("import_commit", {{"plan", plan}});
  // The plan names the same file twice, which the commit refuses as a whole.
  auto twice = plan;
  twice["files"].push_back(twice["files"][0]);
  EXPECT_EQ(error_code("import_commit", {{"plan", twice}}), "invalid_input");
  // Two successful commits announce four areas each, 4 + 4 = 8; the refused one adds none.
  EXPECT_EQ(changes().size(), 8u);
  // This is the second commit's report: its two chunks were already in the stack, so they count as
  // unchanged. The refused commit did not replace it.
  EXPECT_EQ(ok("take_import_report")["unchanged"], 2);
}

TEST_F(ImportCommandsTest, ALinkedFileImportsAndAFileGoneAfterItsPreviewCommitsFromThePlan) {
  const std::string stack = first_stack();
  const fs::path real = dir.path() / "real";
  fs::create_directory(real);
  const fs::path target = real / "notes.txt";
  std::ofstream(target) << "one\n\n\ntwo";
  fs::create_symlink(target, dir.path() / "link.txt");
  fs::create_directory_symlink(real, dir.path() / "through");
  // The first path is itself a link to a file; the second is a regular file reached through a
  // linked folder. Both must read the same text.
  for (const fs::path& p : {dir.path() / "link.txt", dir.path() / "through" / "notes.txt"}) {
    const auto preview = ok("import_preview", {{"paths", {p.string()}}, {"opts", {{"newestAtTop", false}}}});
    EXPECT_EQ(preview["files"][0]["error"], nullptr) << p;
    EXPECT_EQ(preview["files"][0]["chunks"].size(), 2u) << p;
    EXPECT_EQ(preview["files"][0]["path"], p.string()) << "the path is shown as chosen";
    EXPECT_EQ(ok("quick_capture_read", {{"path", p.string()}}), "one\n\n\ntwo") << p;
  }

  const fs::path gone = write("gone.txt", "first\n\n\nsecond\n\n\nthird");
  const auto preview = ok("import_preview", {{"paths", {gone.string()}}, {"opts", {{"newestAtTop", false}}}});
  const auto plan = plan_of(preview, stack);
  // Removed after the plan was built, so the check and the commit have just the plan to work from.
  fs::remove(gone);
  EXPECT_EQ(ok("import_check", {{"plan", plan}})["files"][0]["counts"]["created"], 3);
  const auto report = ok("import_commit", {{"plan", plan}});
  EXPECT_EQ(report["created"], 3);
  // The missing source file is not reported as an error either.
  EXPECT_EQ(report["errors"], nlohmann::json::array());
  // A plan path in a folder that is gone too, or in a system folder, is still refused.
  for (const std::string& p : {(dir.path() / "gone" / "a.txt").string(), std::string("/proc/no-such.txt")}) {
    // A fresh copy for each path; apart from the path the plan is the one that was just committed,
    // so the refusal comes from the path alone.
    auto bad = plan;
    bad["files"][0]["path"] = p;
    EXPECT_EQ(error_code("import_check", {{"plan", bad}}), "import_file") << p;
    EXPECT_EQ(error_code("import_commit", {{"plan", bad}}), "import_file") << p;
  }
}

TEST_F(ImportCommandsTest, HeldAnswersKeepTheirBoundsAndAreRechecked) {
  const fs::path kept = write("kept.txt", "kept");
  const fs::path edited = write("edited.txt", "before");
  nlohmann::json held = {{"newestAtTop", true}, {"files", {held_file(kept, 2), held_file(edited, 3)}}};
  // Rewritten after held_file took its stamp. The size goes from 6 to 14 bytes, so the change
  // shows even if both writes fall within the same millisecond.
  write("edited.txt", "after the edit");
  EXPECT_EQ(call("import_answers_hold", {{"held", held}}).text, "null");
  const auto back = ok("take_import_answers");
  EXPECT_EQ(back["newestAtTop"], true);
  EXPECT_EQ(back["files"][0]["changed"], false);
  // The untouched file gets both of its chunk answers back.
  EXPECT_EQ(back["files"][0]["chunks"].size(), 2u);
  EXPECT_EQ(back["files"][1]["changed"], true);
  // All three answers for the edited file are dropped, since their ranges belonged to the old
  // text.
  EXPECT_EQ(back["files"][1]["dropped"], 3);
  EXPECT_EQ(ok("take_import_answers"), nullptr);

  // 500 files with 100,000 answers fit; one file more does not, and drops what was held.
  nlohmann::json many = {{"newestAtTop", false}, {"files", nlohmann::json::array()}};
  // 500 files with 200 answers each make exactly 100,000, so both bounds are met at once.
  for (int i = 0; i < 500; ++i) many["files"].push_back(held_file(kept, 200));
  EXPECT_EQ(call("import_answers_hold", {{"held", many}}).text, "null");
  // The extra file has no chunks: the answers stay at 100,000 and the 501st file alone breaks the
  // bound.
  many["files"].push_back(held_file(kept, 0));
  const auto refused = call("import_answers_hold", {{"held", many}});
  EXPECT_EQ(refused.text, R"({"code":"invalid_input","message":"Quillory could not accept that.","path":null})");
  EXPECT_EQ(ok("take_import_answers"), nullptr);

  nlohmann::json long_path = {{"newestAtTop", false}, {"files", {held_file(kept, 0)}}};
  // With the leading slash this path is 4,096 bytes long and is still accepted.
  long_path["files"][0]["path"] = "/" + std::string(4095, 'p');
  EXPECT_EQ(call("import_answers_hold", {{"held", long_path}}).text, "null");
  // One byte more, 4,097, is refused.
  long_path["files"][0]["path"] = "/" + std::string(4096, 'p');
  EXPECT_NE(call("import_answers_hold", {{"held", long_path}}).text, "null");

  // Empty answers are kept; another window changes nothing.
  EXPECT_EQ(call("import_answers_hold", {{"held", {{"newestAtTop", false}, {"files", nlohmann::json::array()}}}}).text,
            "null");
  // The answer is null although answers are held, and the next take shows that this call left them
  // in place.
  EXPECT_EQ(shell->invoke("pop", "take_import_answers", "{}").text, "null");
  EXPECT_EQ(ok("take_import_answers").dump(), R"({"files":[],"newestAtTop":false})");
}

TEST_F(ImportCommandsTest, HeldAnswersOutliveTheProgramInTheDataFolder) {
  const fs::path answers = dir.path() / std::string(kHeldAnswersFileName);
  // Set on the live state, so the next hold also writes the file.
  ctx->handle()->state<ImportState>()->held_file = answers;
  const fs::path file = write("groceries.txt", "Buy milk\n\n\nCall the plumber");
  nlohmann::json held = {{"newestAtTop", false}, {"files", {held_file(file, 1)}}};
  // One choice differs from the default, so reading it back proves that the choices were really
  // stored.
  held["files"][0]["chunks"][0]["skip"] = true;
  EXPECT_EQ(call("import_answers_hold", {{"held", held}}).text, "null");

  // Only ranges and choices, readable by the owner alone; a later program reads them back.
  struct stat st {};
  ASSERT_EQ(::stat(answers.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(answers);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "milk" occurs in the note itself, so finding it would mean that note text had been written to
  // the data folder.
  EXPECT_EQ(text.find("milk"), std::string::npos);
  // Reads the file directly and not through ImportState, the way a newly started program would.
  const auto kept = held_import_kept(answers);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->files.size(), 1u);
  EXPECT_EQ(kept->files[0].path, file.string());
  EXPECT_TRUE(kept->files[0].chunks.at(0).skip);

  // Taking them empties the file's place; what cannot be read is no answer.
  EXPECT_EQ(ok("take_import_answers")["files"][0]["chunks"][0]["skip"], true);
  // A take removes the file instead of leaving an empty one, so the same answers cannot come back
  // at the next start.
  EXPECT_FALSE(fs::exists(answers));
  // The first is not complete JSON. The other two parse but are refused for their content, so
  // well-formed text alone is not enough.
  for (const std::string bad : {"{", R"({"newestAtTop":false,"files":[]})", R"({"newestAtTop":1,"files":[]})"}) {
    std::ofstream(answers, std::ios::trunc) << bad;
    EXPECT_FALSE(held_import_kept(answers)) << bad;
  }
  // A missing file gives the same result as an unreadable one.
  EXPECT_FALSE(held_import_kept(dir.path() / "absent.json"));
}

TEST_F(ImportCommandsTest, ReadFileTextAnswersTheTextAndItsEncoding) {
  // The length is given because the text contains zero bytes; without it the string would end
  // after the "h". FF FE is the byte order mark of little-endian UTF-16, and it is not part of the
  // returned text.
  const auto a = call("read_file_text", {{"path", write("a.txt", std::string("\xFF\xFEh\0i\0", 6)).string()}});
  EXPECT_EQ(a.text, R"({"text":"hi","encoding":"utf-16le"})");
  // An empty file is a valid read and is reported as utf-8.
  EXPECT_EQ(call("read_file_text", {{"path", write("e.txt", "").string()}}).text, R"({"text":"","encoding":"utf-8"})");
}

TEST_F(ImportCommandsTest, ReadFileTextReadsAWholeRegularFileAndRefusesTheRest) {
  // No size limit of its own: a file past quick capture's bound reads whole,
  // also through a link to it.
  write("big.txt", std::string(1'048'577, 'x'));
  fs::create_symlink(dir.path() / "big.txt", dir.path() / "link.txt");
  for (const char* name : {"big.txt", "link.txt"}) {
    const auto read = ok("read_file_text", {{"path", (dir.path() / name).string()}});
    // 1,048,577 is 1,024 × 1,024 + 1, one byte more than a mebibyte.
    EXPECT_EQ(read["text"].get<std::string>().size(), 1'048'577u) << name;
    EXPECT_EQ(read["encoding"], "utf-8") << name;
  }
  // A plain blocking open of a FIFO without a writer would wait forever, so a missing check would
  // show up as a hang here.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  // The .txt name belongs to the link alone; the refusal has to come from what the link leads to.
  fs::create_symlink(dir.path() / "fifo", dir.path() / "fifo-link.txt");
  // Again an ordinary name in an ordinary folder that leads into a system folder.
  fs::create_symlink("/proc/self/status", dir.path() / "status.txt");
  // Beside these come a directory, a device that never ends, and "big.txt" as a relative path,
  // which is refused although a file of that name was written above.
  for (const std::string& p : {(dir.path() / "fifo").string(), (dir.path() / "fifo-link.txt").string(),
                              (dir.path() / "status.txt").string(), dir.path().string(), std::string("/dev/zero"),
                              std::string("/proc/self/status"), std::string("big.txt")}) {
    EXPECT_EQ(error_code("read_file_text", {{"path", p}}), "import_file") << p;
  }
  // A path of the wrong type rejects the call itself, where the cases above answer with an error
  // code.
  EXPECT_NE(rejection("read_file_text", {{"path", 3}}), "");
}

}  // namespace
}  // namespace quillory::desktop
