/*
 * Checks which JSON the import and export argument readers accept and the exact message each
 * refusal gives. Accepted values go through read_accepted and are compared member by member;
 * refused ones are listed as pairs of input and message for expect_rejections. Small lambdas wrap
 * a file or chunk in an otherwise valid argument, so the one broken part decides the message.
 * Object and array forms are both tried, since they treat left-out values differently.
 */
#include "desktop/payloads/args/import_export_args.h"

#include <gtest/gtest.h>

#include <chrono>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::Rejection;

// The smallest chunk in object form: importAnyway falls back to false, and the label, colour and
// kind stay empty because their keys are missing.
constexpr std::string_view kChunk = R"({"text":"a","skip":false,"vault":false})";

TEST(SplitOptionsArg, AtMostOneBoolean) {
  EXPECT_FALSE(test::read_accepted(ipc_arg_split_options, "import_preview", "opts", "{}").newest_at_top);
  EXPECT_FALSE(test::read_accepted(ipc_arg_split_options, "import_preview", "opts", "[]").newest_at_top);
  EXPECT_TRUE(test::read_accepted(ipc_arg_split_options, "import_preview", "opts", "[true]").newest_at_top);
  // A default covers a missing value, not a null one, which is why null fails both as the member
  // and as the whole argument.
  const Rejection cases[] = {
      {"[true,false]", "invalid length 2, expected fewer elements in array"},
      {R"({"newestAtTop":null})", "invalid type: null, expected a boolean"},
      {"null", "invalid type: null, expected struct SplitOptions"},
  };
  test::expect_rejections(ipc_arg_split_options, "import_preview", "opts", cases);
}

TEST(ImportPlanArg, PlannedFilesAndChunks) {
  // In a raw string the two backslashes reach the JSON reader, which turns them into one. The
  // `size` key is unknown to PlannedFile and must be skipped, and the two chunks mix the object
  // form with the array form.
  const std::string plan = R"({"files":[{"path":"C:\\notes.txt","mtime":"2024-05-01T12:00:00+02:00","size":9,
      "chunks":[)" + std::string(kChunk) + R"(,["b",true,true,true,"label","teal","code"]],
      "newStack":["Imported","blue"]}]})";
  const auto got = test::read_accepted(ipc_arg_import_plan, "import_commit", "plan", plan);
  // The size is asserted before indexing, because reading files[0] of an empty vector would be
  // undefined behaviour.
  ASSERT_EQ(got.files.size(), 1u);
  const PlannedFile& file = got.files[0];
  EXPECT_EQ(file.path, "C:\\notes.txt");
  // The offset is applied: 12:00 at +02:00 is 10:00 UTC.
  EXPECT_EQ(file.mtime, std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 10h);
  EXPECT_FALSE(file.newest_at_top);
  EXPECT_FALSE(file.stack_id.has_value());
  // The array form of newStack gives two values here, and the third member reads as empty.
  EXPECT_EQ(file.new_stack, (NewStack{"Imported", PaperColor::blue, std::nullopt}));
  ASSERT_EQ(file.chunks.size(), 2u);
  EXPECT_EQ(file.chunks[0], (PlannedChunk{"a", false, false, false, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(file.chunks[1], (PlannedChunk{"b", true, true, true, "label", PaperColor::teal, Kind::code}));

  // Array forms at each level: the outer brackets are the plan, the next its list of files, the
  // inner ones a file with its six values in key order.
  const auto no_stack = test::read_accepted(
      ipc_arg_import_plan, "import_check", "plan",
      R"([[["p","2024-05-01T10:00:00Z",true,[],null,null]]])");
  EXPECT_TRUE(no_stack.files.at(0).newest_at_top);
  EXPECT_FALSE(no_stack.files.at(0).new_stack.has_value());

  // The object form may leave both stack members out.
  const auto keyed = test::read_accepted(ipc_arg_import_plan, "import_check", "plan",
                                         R"({"files":[{"path":"p","mtime":"2024-05-01T10:00:00Z","chunks":[]}]})");
  EXPECT_FALSE(keyed.files.at(0).stack_id.has_value());
  EXPECT_FALSE(keyed.files.at(0).new_stack.has_value());
}

TEST(ImportPlanArg, Refusals) {
  // Puts one file into a valid plan; plan_with_chunk below builds on it with a file whose path and
  // time are good, so a refusal can only come from the chunk.
  auto plan_with_file = [](std::string_view file) { return R"({"files":[)" + std::string(file) + "]}"; };
  auto plan_with_chunk = [&](std::string_view chunk) {
    return plan_with_file(R"({"path":"p","mtime":"2024-05-01T10:00:00Z","chunks":[)" + std::string(chunk) + "]}");
  };
  const std::string no_vault = plan_with_chunk(R"({"text":"a","skip":false})");
  const std::string short_chunk = plan_with_chunk(R"(["a",false,false])");
  const std::string bad_mtime = plan_with_file(R"({"path":"p","mtime":"yesterday","chunks":[]})");
  const std::string no_path = plan_with_file(R"({"mtime":"2024-05-01T10:00:00Z","chunks":[]})");
  const std::string bad_stack = plan_with_file(R"({"path":"p","mtime":"2024-05-01T10:00:00Z","chunks":[],"newStack":7})");
  // Two values are given, yet the message counts three: newestAtTop takes its default at the third
  // place, and reading stops at chunks, which has none.
  const std::string short_file = plan_with_file(R"(["p","2024-05-01T10:00:00Z"])");
  // The stack members are optional but must stand in the array form, as null.
  const std::string no_stack_members = plan_with_file(R"(["p","2024-05-01T10:00:00Z",false,[]])");
  // Five values reach as far as stackId, so only newStack is lacking. The count in the message is
  // the real one, as no default was used up on the way.
  const std::string no_new_stack = plan_with_file(R"(["q","2024-05-01T10:00:00Z",false,[],"01S"])");
  const Rejection cases[] = {
      {"{}", "missing field `files`"},
      {"[]", "invalid length 0, expected struct ImportPlan with 1 element"},
      {R"({"files":null})", "invalid type: null, expected a sequence"},
      {no_vault, "missing field `vault`"},
      // `importAnyway` takes its default; `vaultLabel` has none and must stand.
      {short_chunk, "invalid length 4, expected struct PlannedChunk with 7 elements"},
      {bad_mtime, "invalid input: not a valid timestamp: yesterday"},
      {no_path, "missing field `path`"},
      {bad_stack, "invalid type: integer `7`, expected struct NewStack"},
      {short_file, "invalid length 3, expected struct PlannedFile with 6 elements"},
      {no_stack_members, "invalid length 4, expected struct PlannedFile with 6 elements"},
      {no_new_stack, "invalid length 5, expected struct PlannedFile with 6 elements"},
  };
  test::expect_rejections(ipc_arg_import_plan, "import_commit", "plan", cases);

  // Here the key `plan` is absent from the payload itself, so the refusal comes before any record
  // is read. The full text is compared, with the argument and command names in it.
  auto missing = ipc_arg_import_plan("import_commit", test::payload_of("{}"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text,
            "invalid args `plan` for command `import_commit`: command import_commit missing required key plan");
}

TEST(HeldImportArg, ParkedAnswersRefuseUnknownKeys) {
  const auto held = test::read_accepted(
      ipc_arg_held_import, "import_answers_hold", "held",
      R"({"newestAtTop":true,"files":[{"path":"p","mtime":"2024-05-01T10:00:00Z","size":18446744073709551615,
          "leftOut":false,"stackId":null,"newStackName":"New","chunks":[[0,3,1,null,false,true,false]]}]})");
  EXPECT_TRUE(held.newest_at_top);
  ASSERT_EQ(held.files.size(), 1u);
  // This is 2^64 - 1, the largest unsigned 64-bit value. Reading it through a double would round
  // it to 2^64, so the check shows that integers stay exact.
  EXPECT_EQ(held.files[0].size, 18446744073709551615ull);
  EXPECT_EQ(held.files[0].new_stack_name, "New");
  // The values stand in the order first, last, fromLine, toLine, skip, vault, importAnyway; the
  // null is a toLine that was not given.
  EXPECT_EQ(held.files[0].chunks.at(0), (HeldChunk{0, 3, 1, std::nullopt, false, true, false}));

  auto held_with_file = [](std::string_view file) {
    return R"({"newestAtTop":false,"files":[)" + std::string(file) + "]}";
  };
  auto held_with_chunk = [&](std::string_view chunk) {
    return held_with_file(R"({"path":"p","mtime":"2024-05-01T10:00:00Z","size":1,"leftOut":false,"chunks":[)" +
                          std::string(chunk) + "]}");
  };
  // The file is complete apart from the extra key `changed`, so the refusal is due to that key
  // alone.
  const std::string changed = held_with_file(
      R"({"path":"p","mtime":"2024-05-01T10:00:00Z","size":1,"leftOut":false,"chunks":[],"changed":true})");
  const std::string no_size = held_with_file(R"({"path":"p","mtime":"2024-05-01T10:00:00Z","leftOut":false,"chunks":[]})");
  const std::string negative_line =
      held_with_chunk(R"({"first":0,"last":0,"fromLine":0,"toLine":-1,"skip":false,"vault":false,"importAnyway":false})");
  // 1.0 equals a whole number but is written as a floating point one, and the reader goes by the
  // written kind.
  const std::string float_first =
      held_with_chunk(R"({"first":1.0,"last":0,"fromLine":0,"skip":false,"vault":false,"importAnyway":false})");
  // Six of seven values, with importAnyway left off. Unlike in PlannedChunk it has no default
  // here, so the array is refused.
  const std::string short_chunk = held_with_chunk("[0,0,0,null,false,false]");
  // The first case also lacks both required keys, yet the unknown key is what gets reported.
  const Rejection cases[] = {
      {R"({"zzz":1})", "unknown field `zzz`, expected `newestAtTop` or `files`"},
      {"{}", "missing field `newestAtTop`"},
      {changed,
       "unknown field `changed`, expected one of `path`, `mtime`, `size`, `leftOut`, `stackId`, `newStackName`, "
       "`chunks`"},
      {no_size, "missing field `size`"},
      {negative_line, "invalid value: integer `-1`, expected u32"},
      {float_first, "invalid type: floating point `1.0`, expected u32"},
      {short_chunk, "invalid length 6, expected struct HeldChunk with 7 elements"},
      {"[false]", "invalid length 1, expected struct HeldImport with 2 elements"},
  };
  test::expect_rejections(ipc_arg_held_import, "import_answers_hold", "held", cases);
}

TEST(ExportOptionsArg, ExactKeys) {
  const auto options = test::read_accepted(
      ipc_arg_export_options, "export_rich", "options",
      R"({"format":"html","spans":true,"palette":["#000000"],"includeVault":false,"confirmed":false})");
  // The input leaves stackId out, which the object form reads as not given.
  EXPECT_FALSE(options.stack_id.has_value());
  EXPECT_EQ(options.format, "html");
  EXPECT_EQ(options.palette, std::vector<std::string>{"#000000"});

  // In the third case both includeVault and confirmed are missing; the message names the one that
  // comes first in the table. The last case stops short of confirmed, so its array has five
  // values.
  const Rejection cases[] = {
      {R"({"format":"html","spans":true,"palette":[],"includeVault":false,"confirmed":false,"title":"x"})",
       "unknown field `title`, expected one of `stackId`, `format`, `spans`, `palette`, `includeVault`, `confirmed`"},
      {R"({"format":"html","spans":true,"palette":null,"includeVault":false,"confirmed":false})",
       "invalid type: null, expected a sequence"},
      {R"({"format":"html","spans":true,"palette":[]})", "missing field `includeVault`"},
      {R"([null,"html",true,[],false])", "invalid length 5, expected struct ExportOptions with 6 elements"},
  };
  test::expect_rejections(ipc_arg_export_options, "export_rich", "options", cases);
}

}  // namespace
}  // namespace quillory
