// The JSON forms of the store's records: exact texts written, what readers
// accept and refuse, and the lenient handling of a stack's filters column.
#include <gtest/gtest.h>

#include <string>

#include "core/hints/hints_json.h"
#include "core/json/json_read.h"
#include "core/store/records/body_record.h"
#include "core/store/records/note_record.h"
#include "core/store/records/stack_filters.h"
#include "core/store/records/stack_record.h"
#include "core/store/records/stamp_json.h"
#include "core/store/records/tag_record.h"

namespace quillory {
namespace {

// Used both as a device id in stamps and as a stack id; these tests only need it to come back
// unchanged.
constexpr const char* kDevice = "01HQ3W5X7Y8Z9ABCDEFGHJKMNP";
// 2024-03-01T10:20:30.456Z
const Timestamp kT{std::chrono::milliseconds{1709288430456}};

// Column text puts hlc first, while the generic JSON value keeps its keys sorted and so puts
// device first. Code comparing the two forms as text would see a difference although the stamp is
// the same.
TEST(StampJsonTest, ColumnTextAndGenericValueOrder) {
  const Stamp s{kT, kDevice};
  EXPECT_EQ(stamp_to_column_text(s), std::string(R"({"hlc":"2024-03-01T10:20:30.456Z","device":")") + kDevice + "\"}");
  EXPECT_EQ(json_write_value(stamp_to_json_value(s)),
            std::string(R"({"device":")") + kDevice + R"(","hlc":"2024-03-01T10:20:30.456Z"})");
  // An absent stamp gives no text at all, not the JSON word null.
  EXPECT_EQ(stamp_to_column_text(std::optional<Stamp>{}), std::nullopt);
  EXPECT_EQ(json_write_value(stamp_list_to_json_value({s, s})).front(), '[');
}

// The reader takes an object with its keys in either order, or an array of time and device. It
// skips unknown members and allows whitespace after the end.
TEST(StampJsonTest, ReaderAcceptsBothFormsAndRefusesBadShapes) {
  const std::string dev = kDevice;
  // The third text gives 11:20:30.456 at +01:00, which is 10:20:30.456 in UTC, so all four texts
  // must read as the same stamp.
  for (const std::string& text : {
           R"({"hlc":"2024-03-01T10:20:30.456Z","device":")" + dev + "\"}",
           R"({"device":")" + dev + R"(","hlc":"2024-03-01T10:20:30.456Z"})",
           R"({"hlc":"2024-03-01T11:20:30.456+01:00","device":")" + dev + R"(","extra":[1,2]})",
           R"(["2024-03-01T10:20:30.456Z",")" + dev + "\"] \t\r\n",
       }) {
    auto s = json_parse_stamp(text);
    ASSERT_TRUE(s) << text << ": " << s.error().to_string();
    EXPECT_EQ(*s, (Stamp{kT, dev})) << text;
  }
  struct Bad {
    std::string text;
    const char* message_part;
  };
  // An array must have exactly two elements: a third is reported as trailing characters, a lone
  // one by its count. A time without Z or an offset is refused, while one without a fraction is
  // not what fails the neighbouring cases. A repeated hlc is an error even when both values agree.
  const Bad bad[] = {
      {R"(["2024-03-01T10:20:30.456Z",")" + dev + R"(",1])", "trailing characters"},
      {R"(["2024-03-01T10:20:30.456Z"])", "struct Stamp with 2 elements"},
      {R"({"device":"x"})", "missing field `hlc`"},
      {R"({"hlc":"2024-03-01T10:20:30Z","hlc":"2024-03-01T10:20:30Z","device":"x"})", "duplicate field `hlc`"},
      {R"({"hlc":"2024-03-01T10:20:30","device":"x"})", "not a valid timestamp: 2024-03-01T10:20:30"},
      {R"({"hlc":"2024-03-01T10:20:30Z","device":"x"}x)", "trailing characters"},
      {R"("2024-03-01T10:20:30Z")", "struct Stamp"},
  };
  for (const auto& b : bad) {
    auto s = json_parse_stamp(b.text);
    ASSERT_FALSE(s) << b.text;
    EXPECT_NE(s.error().message.find(b.message_part), std::string::npos) << b.text << " -> " << s.error().message;
  }
}

// The strict record form reads its keys in any order, and a missing tag reads as no tag.
TEST(StackFiltersTest, WrittenWithoutTagUnlessSet) {
  EXPECT_EQ(json_to_string(StackFilters{}), R"({"filter":"all","sort":"newest"})");
  // The enumerator long_ carries an underscore because long is a C++ keyword; the JSON name is
  // plain "long".
  EXPECT_EQ(json_to_string(StackFilters{StreamFilter::long_, StreamSort::manual, "Work"}),
            R"({"filter":"long","sort":"manual","tag":"Work"})");
  auto back = json_parse<StackFilters>(R"({"sort":"kind","filter":"prompts"})");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (StackFilters{StreamFilter::prompts, StreamSort::kind, std::nullopt}));
}

// Each member is judged on its own. In the text with filter "trash" and sort "touched", the filter
// falls back to all while the sort is kept.
TEST(StackFiltersTest, StoredTextReadsLeniently) {
  struct Case {
    const char* stored;
    StackFilters expected;
  };
  const std::string tag65(65, 'a');
  // Case holds bare pointers, so this string must outlive the table that takes its c_str().
  const std::string stored65 = R"({"tag":")" + tag65 + "\"}";
  const Case cases[] = {
      {"{}", {}},
      {"", {}},
      {"not json", {}},
      {"[1,2]", {}},
      {R"({"filter":"pinned","sort":"oldest","tag":"Work"})", {StreamFilter::pinned, StreamSort::oldest, "Work"}},
      {R"({"filter":"archived"})", {}},
      {R"({"filter":"trash","sort":"touched"})", {StreamFilter::all, StreamSort::touched, std::nullopt}},
      {R"({"filter":"Pinned","sort":"sideways"})", {}},
      {R"({"filter":3,"sort":null})", {}},
      {R"({"filter":{"todo":null}})", {StreamFilter::todo, StreamSort::newest, std::nullopt}},
      {R"({"tag":"  Work \n"})", {StreamFilter::all, StreamSort::newest, "Work"}},
      {R"({"tag":"   "})", {}},
      {R"({"tag":"a\tb"})", {}},
      {R"({"tag":7})", {}},
      {stored65.c_str(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(stack_filters_from_text(c.stored), c.expected) << c.stored;
}

// zoom and alpha survive the rewrite, the unknown filter "x" is replaced, and the old tag goes
// because the new filters have none.
TEST(StackFiltersTest, MergeKeepsOtherMembersAndSortsKeys) {
  EXPECT_EQ(stack_filters_merge_text(R"({"zoom":2,"tag":"old","alpha":true,"filter":"x"})",
                                     StackFilters{StreamFilter::code, StreamSort::kind, std::nullopt}),
            R"({"alpha":true,"filter":"code","sort":"kind","zoom":2})");
  // Text that is not an object has no members to keep, so the result holds just the new filters.
  EXPECT_EQ(stack_filters_merge_text("garbage", StackFilters{StreamFilter::all, StreamSort::newest, "Job"}),
            R"({"filter":"all","sort":"newest","tag":"Job"})");
}

// The whole text is compared, which fixes the key order, the two-space indent and the nesting. A
// whole-number sort still shows its decimal as 3.0, and the unset tag is left out of filters,
// whereas the stack's own absent members are written as null.
TEST(StoreRecordJsonTest, StackIsWrittenPretty) {
  Stack s;
  s.id = kDevice;
  s.name = "Random";
  s.sort = 3.0;
  s.created_at = kT;
  s.modified_at = kT;
  EXPECT_EQ(export_stack_write_json(s), std::string("{\n") +
                                            "  \"id\": \"" + kDevice + "\",\n"
                                            "  \"name\": \"Random\",\n"
                                            "  \"color\": null,\n"
                                            "  \"sort\": 3.0,\n"
                                            "  \"theme\": null,\n"
                                            "  \"view\": \"stream\",\n"
                                            "  \"sync\": \"off\",\n"
                                            "  \"filters\": {\n"
                                            "    \"filter\": \"all\",\n"
                                            "    \"sort\": \"newest\"\n"
                                            "  },\n"
                                            "  \"claude\": false,\n"
                                            "  \"archivedAt\": null,\n"
                                            "  \"createdAt\": \"2024-03-01T10:20:30.456Z\",\n"
                                            "  \"modifiedAt\": \"2024-03-01T10:20:30.456Z\"\n"
                                            "}");
  s.color = PaperColor::gray;
  s.theme = "glassy";
  s.view = StackView::grid;
  s.sync = StackSync::onedrive;
  s.claude = true;
  s.archived_at = kT;
  s.filters.tag = "Work";
  const std::string text = export_stack_write_json(s);
  // The last fragment runs on to the closing brace, so it also checks that tag comes last inside
  // filters and is indented one level deeper.
  for (const char* part : {R"("color": "gray")", R"("theme": "glassy")", R"("view": "grid")", R"("sync": "onedrive")",
                           R"("claude": true)", R"("archivedAt": "2024-03-01T10:20:30.456Z")",
                           "\"sort\": \"newest\",\n    \"tag\": \"Work\"\n  }"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
}

TEST(StoreRecordJsonTest, BareNoteWritesNullsAndEmptyTags) {
  Note n;
  n.id = "N1";
  n.stack_id = "S1";
  n.created_at = n.modified_at = n.touched_at = kT;
  const std::string ts = "\"2024-03-01T10:20:30.456Z\"";
  // The hints part is taken from hints_to_json, so a change to the form of hints does not break
  // this test; everything else is spelled out.
  EXPECT_EQ(export_note_write_json(n),
            R"({"id":"N1","stackId":"S1","kind":"note","kindSource":"detected","color":null,"pinned":false,)"
            R"("sort":0.0,"showMore":false,"createdAt":)" + ts + ",\"modifiedAt\":" + ts + ",\"touchedAt\":" + ts +
                R"(,"dueAt":null,"repeat":null,"checkedAt":null,"archivedAt":null,"deletedAt":null,)"
                R"("originDevice":null,"hints":)" + hints_to_json(Hints{}) +
                R"(,"looksSecret":false,"fromClaude":false,"claudeSuggests":false,"bodyStamp":null,"body":null,)"
                R"("vaultLabel":null,"tags":[]})");
}

TEST(StoreRecordJsonTest, FullNoteEmbedsBodyTagsStampAndRepeat) {
  Note n;
  n.id = "N1";
  n.stack_id = "S1";
  n.kind = Kind::long_;
  n.kind_source = KindSource::manual;
  n.color = PaperColor::teal;
  n.pinned = true;
  n.sort = 1024.0;
  n.due_at = kT;
  // Every second month on day 31. dayOfMonth is an 8-bit value and must be written as the number
  // 31, not as a character.
  n.repeat = Repeat{RepeatUnit::month, 2, std::nullopt, std::uint8_t{31}};
  n.body_stamp = Stamp{kT, kDevice};
  // The hash is a made-up run of 64 letters that does not belong to the text "hi": the writer
  // copies the stored hash and does not compute it.
  n.body = Body{"N1", "<p>hi</p>", "hi", 1, std::string(64, 'a'), {}, {}};
  n.vault_label = "bank";
  n.tags = {Tag{"T1", "Work", std::nullopt, kT}, Tag{"T2", "home", PaperColor::pink, kT}};
  const std::string text = export_note_write_json(n);
  // Several fragments reach into the next key, such as repeat into checkedAt and body into
  // vaultLabel, so they check the order too. The std::string wrappers give the braced list a
  // single element type, which the loop needs to deduce it.
  for (const std::string& part : {
           std::string(R"("kind":"long","kindSource":"manual","color":"teal","pinned":true,"sort":1024.0,)"),
           std::string(R"("repeat":{"unit":"month","every":2,"weekday":null,"dayOfMonth":31},"checkedAt")"),
           R"("bodyStamp":{"hlc":"2024-03-01T10:20:30.456Z","device":")" + std::string(kDevice) + "\"}",
           R"("body":{"noteId":"N1","html":"<p>hi</p>","plainText":"hi","wordCount":1,"bodyHash":")" +
               std::string(64, 'a') + R"(","attachmentRefs":[],"expected":[]},"vaultLabel":"bank")",
           std::string(R"("tags":[{"id":"T1","name":"Work","color":null,"createdAt":"2024-03-01T10:20:30.456Z"},)"
                       R"({"id":"T2","name":"home","color":"pink","createdAt":"2024-03-01T10:20:30.456Z"}]})"),
       }) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin " << text;
  }
  // Each exported note takes one line of its file, so a line break inside the text would split the
  // record.
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// The hashes "b" and "a" stay in that order; sorting them would lose their order in the body.
TEST(StoreRecordJsonTest, BodyListsPictureHashesInOrder) {
  const Body b{"N", "<img>", "", 0, "h", {"b", "a"}, {"a"}};
  EXPECT_EQ(export_body_write_json(b),
            R"({"noteId":"N","html":"<img>","plainText":"","wordCount":0,"bodyHash":"h",)"
            R"("attachmentRefs":["b","a"],"expected":["a"]})");
}

}  // namespace
}  // namespace quillory
