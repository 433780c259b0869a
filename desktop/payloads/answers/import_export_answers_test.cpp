// The import conversation's and the exports' answers and progress: exact texts
// and key orders, the one key left out when absent, and the sorted keys of the
// progress event.
#include "desktop/payloads/answers/import_export_answers.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json_writer.h"
#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;

// Hints{} as it is written inside a detection: the list hints come out as empty arrays and the
// single ones as null, so no key is dropped. The preview and check cases share it, so a new hint
// has to be added only here. It is a plain C string, so an expression that joins it to a literal
// needs a std::string on one side.
constexpr const char* kNoHintsJson =
    R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,)"
    R"("secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":null})";

// A file with one chunk in which most fields are set away from their defaults. The stack id, the
// archived and held flags, matchedSealed, the unlinked count and the error stay untouched, which
// makes previewed_file_tail() expect null, false or 0 for them. Change the two functions together.
PreviewFile previewed_file() {
  PreviewChunk chunk;
  chunk.ordinal = 1;
  chunk.text = "pin 1234";
  chunk.hash = "h1";
  chunk.created_at = at("2024-03-01T10:20:30.456Z");
  chunk.detection = Detection{Kind::secret, Hints{}};
  // Start is inclusive and end exclusive: in the eight characters of "pin 1234", 4 to 8 covers
  // "1234".
  chunk.secret_like = {Span{4, 8}};
  chunk.outcome = ChunkOutcome::oversized;
  chunk.matched = true;
  chunk.note_bytes = 8;
  PreviewFile file;
  file.path = "/home/u/a.txt";
  file.key = "k";
  file.mtime = at("2024-02-01T00:00:00.000Z");
  file.size = 8;
  file.encoding = "UTF-8";
  file.chunks = {chunk};
  return file;
}

// The text lacks its opening brace on purpose. A case puts either "{" or the companionWarning key
// in front, so one tail serves both forms and shows that the warning shifts nothing after it.
std::string previewed_file_tail() {
  return std::string(R"("path":"/home/u/a.txt","key":"k","stackId":null,"stackArchived":false,)"
                     R"("mtime":"2024-02-01T00:00:00.000Z","size":8,"encoding":"UTF-8",)"
                     R"("chunks":[{"ordinal":1,"text":"pin 1234","hash":"h1","createdAt":"2024-03-01T10:20:30.456Z",)"
                     R"("detection":{"kind":"secret","hints":)") +
         kNoHintsJson +
         R"(},"secretLike":[{"start":4,"end":8}],"outcome":"oversized","matched":true,"matchedSealed":false,)"
         R"("noteBytes":8}],"unlinked":0,"heldFile":false,"error":null})";
}

// Covers the three import stages in turn: preview, check and final report. The companion warning
// is the key that is left out when absent; other absent values, such as stackId, error and
// snapshot, are expected as null.
TEST(ImportAnswers, PreviewCheckAndReport) {
  PreviewFile warned = previewed_file();
  warned.companion_warning = "a.md sits beside it";
  // Only the path and the error are set, so the expected text also pins the defaults: an empty key
  // and encoding, no chunks, and an mtime at the epoch, 1970-01-01T00:00:00.000Z.
  PreviewFile failed;
  failed.path = "/x";
  failed.error = ErrorInfo{"import_file", "Quillory could not read that file.", std::nullopt};

  // The file belongs to stack "01S" while its refusal names "01R", so the test fails if the writer
  // confuses the two stack ids.
  CheckFile checked;
  checked.path = "/x";
  checked.key = "k";
  checked.stack_id = "01S";
  checked.refusal = ErrorInfo{"imported_into_another_stack", "m", "01R"};
  // heldFile is a flag of its own and not derived from the held count: the expected counts have
  // "held":0 next to "heldFile":true.
  checked.counts.held_file = true;
  checked.counts.created = 2;
  // The values are positional. After the empty secretLike list, false, true and 0 become matched,
  // matchedSealed and noteBytes; the default Detection is written as kind "note".
  checked.chunks = {CheckChunk{3, at("2024-03-01T10:20:30.456Z"), ChunkOutcome::held, Detection{}, {}, false, true, 0}};

  // The totals are set independently of the file's own counts, which are all zero. The expected
  // "created":1 therefore shows that the report's fields are written as they stand, not summed
  // from its files. The values 1, 2 and 3 differ so that swapped totals would be noticed.
  ImportReport report;
  report.files = {ImportFileResult{"/x", "01S", true, false, ImportCounts{}}};
  report.created = 1;
  report.held_files = 2;
  report.unlinked = 3;
  // The trailing 4 is written as "chunks", after the nested error object and not inside it.
  report.errors = {ImportFileError{"/y", ErrorInfo{"io", "m", std::nullopt}, 4}};
  // The counts object of one file, where heldFile is a boolean. The report's totals have a similar
  // run of keys, but with the number heldFiles in that place, so this text can't be reused for
  // them.
  const std::string zero_counts =
      R"({"created":0,"updated":0,"unchanged":0,"skipped":0,"vaulted":0,"held":0,"heldFile":false,)"
      R"("twinned":0,"trashed":0,"oversized":0,"unlinked":0})";

  // Each case holds a name, the text produced and the text expected. The comparison is on the
  // whole text, so a moved, renamed or added key fails even where the JSON would mean the same.
  expect_cases({
      {"previewed file without a warning starts with its path", json_to_string(previewed_file()),
       "{" + previewed_file_tail()},
      {"a warning comes first", json_to_string(warned),
       R"({"companionWarning":"a.md sits beside it",)" + previewed_file_tail()},
      {"a file that could not be previewed",
       json_to_string(failed),
       R"({"path":"/x","key":"","stackId":null,"stackArchived":false,"mtime":"1970-01-01T00:00:00.000Z",)"
       R"("size":0,"encoding":"","chunks":[],"unlinked":0,"heldFile":false,)"
       R"("error":{"code":"import_file","message":"Quillory could not read that file.","stackId":null}})"},
      {"preview of files without chunks", json_to_string(ImportPreview{{failed}, 0, 0}),
       R"({"files":[)" + json_to_string(failed) + R"(],"totalChunks":0,"secretLike":0})"},
      {"check of a refused file", json_to_string(ImportCheck{{checked}}),
       R"({"files":[{"path":"/x","key":"k","stackId":"01S","stackArchived":false,)"
       R"("refusal":{"code":"imported_into_another_stack","message":"m","stackId":"01R"},)"
       R"("counts":{"created":2,"updated":0,"unchanged":0,"skipped":0,"vaulted":0,"held":0,"heldFile":true,)"
       R"("twinned":0,"trashed":0,"oversized":0,"unlinked":0},)"
       R"("chunks":[{"ordinal":3,"createdAt":"2024-03-01T10:20:30.456Z","outcome":"held",)"
       R"("detection":{"kind":"note","hints":)" +
           std::string(kNoHintsJson) + R"(},"secretLike":[],"matched":false,"matchedSealed":true,"noteBytes":0}]}]})"},
      {"report", json_to_string(report),
       R"({"files":[{"path":"/x","stackId":"01S","stackCreated":true,"stackUnarchived":false,"counts":)" +
           zero_counts +
           R"(}],"created":1,"updated":0,"unchanged":0,"skipped":0,"vaulted":0,"held":0,"heldFiles":2,)"
           R"("twinned":0,"trashed":0,"oversized":0,"unlinked":3,"snapshot":null,)"
           R"("errors":[{"path":"/y","error":{"code":"io","message":"m","stackId":null},"chunks":4}]})"},
      {"no report waiting", json_to_string(std::optional<ImportReport>{}), "null"},
  });
}

TEST(ImportAnswers, ParkedAnswersFileTextAndExportCounts) {
  // The chunk's positional values 0, 2, 1 become first, last and fromLine; the missing toLine
  // stays as null, and of the three flags after it only vault is set.
  TakenHeldFile kept{.path = "/a",
                     .left_out = false,
                     .stack_id = "01S",
                     .new_stack_name = std::nullopt,
                     .chunks = {HeldChunk{0, 2, 1, std::nullopt, false, true, false}},
                     .changed = false,
                     .dropped = 0};
  // Takes the opposite state of `kept` in its flags and optional values: left out, no stack id but
  // a new stack name, no chunks, and three answers dropped. Together the two files show these keys
  // both set and unset.
  TakenHeldFile changed{.path = "/b",
                        .left_out = true,
                        .stack_id = std::nullopt,
                        .new_stack_name = "New",
                        .chunks = {},
                        .changed = true,
                        .dropped = 3};

  // In the file text case the input holds a real tab, carriage return and line feed, while the raw
  // string expects them as backslash escapes. An empty optional record is expected as a bare null,
  // not as an object with null keys.
  expect_cases({
      {"held answers: kept chunks, then a changed file with its answers dropped",
       json_to_string(TakenHeldImport{true, {kept, changed}}),
       R"({"newestAtTop":true,"files":[)"
       R"({"path":"/a","leftOut":false,"stackId":"01S","newStackName":null,)"
       R"("chunks":[{"first":0,"last":2,"fromLine":1,"toLine":null,"skip":false,"vault":true,"importAnyway":false}],)"
       R"("changed":false,"dropped":0},)"
       R"({"path":"/b","leftOut":true,"stackId":null,"newStackName":"New","chunks":[],"changed":true,"dropped":3}]})"},
      {"nothing held", json_to_string(std::optional<TakenHeldImport>{}), "null"},
      {"file text", json_to_string(FileText{"line\twith tab\r\n", "windows-1252"}),
       R"({"text":"line\twith tab\r\n","encoding":"windows-1252"})"},
      {"export counts", json_to_string(ExportCounts{5, 1}), R"({"exported":5,"omittedVault":1})"},
      {"no export", json_to_string(std::optional<ExportCounts>{}), "null"},
      {"rich export counts", json_to_string(RichExportCounts{3, 0}), R"({"exported":3,"omittedVault":0})"},
      {"rich export without counts", json_to_string(std::optional<RichExportCounts>{}), "null"},
      {"copy formats", json_to_string(NoteFormats{"a", "**a**", "<note>a</note>", "<b>a</b>"}),
       R"({"plain":"a","markdown":"**a**","ai":"<note>a</note>","html":"<b>a</b>"})"},
  });
}

TEST(ImportAnswers, ProgressKeepsItsOrder) {
  // The index counts from zero, so 2 of 5 is the third file. The four numbers differ, which
  // exposes any swap between the file pair and the chunk pair.
  const ImportProgress third_of_five{2, 5, "/c.txt", 10, 40};
  EXPECT_EQ(json_to_string(third_of_five),
            R"({"fileIndex":2,"fileCount":5,"path":"/c.txt","chunksDone":10,"chunksTotal":40})");
}

}  // namespace
}  // namespace quillory
