// The page's forms of the data model and of the answers that wrap it: exact
// texts, key orders, nulls, empty lists, escaping and number forms.
#include "desktop/payloads/answers/data_model_answers.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::Case;
using answer_test::expect_cases;

// One moment shared by the records, in the form that `at` reads and the writers produce, so the
// same text can stand in the expected output.
constexpr const char* kT = "2024-03-01T10:20:30.456Z";
// What a default Hints writes: empty lists as [] and absent single values as null. It is spliced
// into the expected text of the notes and of the plain detection.
constexpr const char* kNoHints =
    R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,)"
    R"("secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":null})";

// Sets only identity, sort and times. The rest keeps its defaults, which the first case spells
// out: no colour or theme, view "stream", sync "off", filter "all" sorted by "newest", and claude
// false.
Stack bare_stack() {
  Stack s;
  s.id = "01S";
  s.name = "Work";
  // A whole number keeps its decimal part in the output: 3.0, not 3.
  s.sort = 3.0;
  s.created_at = at(kT);
  s.modified_at = at(kT);
  return s;
}

// A tag with a colour, used both inside a full note and as the first element of a list.
Tag teal_tag() { return Tag{.id = "01T", .name = "home", .color = PaperColor::teal, .created_at = at(kT)}; }

// A note with no body, tags or optional values. Its expected text is bare_note_text(), so a change
// to a value here has to be made there too.
Note bare_note() {
  Note n;
  n.id = "01N";
  n.stack_id = "01S";
  n.sort = 0.0;
  n.created_at = at(kT);
  n.modified_at = at(kT);
  n.touched_at = at(kT);
  return n;
}

// Spelled out by hand instead of taken from the writer, so that the note's form is checked against
// an independent text. The answer tests below reuse it for each bare note they wrap.
std::string bare_note_text() {
  return std::string(R"({"id":"01N","stackId":"01S","kind":"note","kindSource":"detected","color":null,)"
                     R"("pinned":false,"sort":0.0,"showMore":false,"createdAt":"2024-03-01T10:20:30.456Z",)"
                     R"("modifiedAt":"2024-03-01T10:20:30.456Z","touchedAt":"2024-03-01T10:20:30.456Z",)"
                     R"("dueAt":null,"repeat":null,"checkedAt":null,"archivedAt":null,"deletedAt":null,)"
                     R"("originDevice":null,"hints":)") +
         kNoHints +
         R"(,"looksSecret":false,"fromClaude":false,"claudeSuggests":false,"bodyStamp":null,"body":null,)"
         R"("vaultLabel":null,"tags":[]})";
}

// Sets records left at their defaults beside records with their values filled in, so that both the
// null and the written form of the optional keys are pinned.
TEST(DataModelRecords, WriteTheirExactForms) {
  Stack dressed = bare_stack();
  dressed.color = PaperColor::gray;
  // JSON has no number form for NaN, so the expected text has "sort":null.
  dressed.sort = std::numeric_limits<double>::quiet_NaN();
  dressed.theme = "jotter";
  dressed.view = StackView::grid;
  dressed.sync = StackSync::onedrive;
  // The third value is the tag. With it the filters gain a "tag" key; without it, as in the bare
  // stack, the key is left out altogether instead of being null.
  dressed.filters = StackFilters{StreamFilter::todo, StreamSort::manual, "work"};
  dressed.claude = true;
  dressed.archived_at = at("2024-03-02T00:00:00.000Z");

  Note full = bare_note();
  // The underscore is there because `long` is a C++ keyword; the written name is "long".
  full.kind = Kind::long_;
  full.kind_source = KindSource::manual;
  full.color = PaperColor::yellow;
  full.pinned = true;
  // Small enough for the exponent form: 0.000001 is expected as 1e-6, with no zero padding in the
  // exponent.
  full.sort = 0.000001;
  full.due_at = at("2024-03-05T08:00:00.000Z");
  // Every 2 weeks on a Monday. The fourth value, the day of the month, is absent and must appear
  // as "dayOfMonth":null.
  full.repeat = Repeat{RepeatUnit::week, 2, DayOfWeek::monday, std::nullopt};
  full.origin_device = "01D";
  // The stamp's time is written under the key "hlc", next to its device.
  full.body_stamp = Stamp{at(kT), "01D"};
  full.body = Body{.note_id = "01N",
                   .html = "<p>\"a\\b\"\x01\n\xC3\xA9/</p>",
                   .plain_text = "a",
                   .word_count = 1,
                   .body_hash = "ab",
                   .attachment_refs = {"p1", "p2"},
                   .expected = {"p2"}};
  full.vault_label = "bank";
  full.tags = {teal_tag()};
  const std::string full_text =
      std::string(R"({"id":"01N","stackId":"01S","kind":"long","kindSource":"manual","color":"yellow",)"
                  R"("pinned":true,"sort":1e-6,"showMore":false,"createdAt":"2024-03-01T10:20:30.456Z",)"
                  R"("modifiedAt":"2024-03-01T10:20:30.456Z","touchedAt":"2024-03-01T10:20:30.456Z",)"
                  R"("dueAt":"2024-03-05T08:00:00.000Z",)"
                  R"("repeat":{"unit":"week","every":2,"weekday":"monday","dayOfMonth":null},)"
                  R"("checkedAt":null,"archivedAt":null,"deletedAt":null,"originDevice":"01D","hints":)") +
      kNoHints +
      R"(,"looksSecret":false,"fromClaude":false,"claudeSuggests":false,)"
      R"("bodyStamp":{"hlc":"2024-03-01T10:20:30.456Z","device":"01D"},)"
      R"("body":{"noteId":"01N","html":"<p>\"a\\b\"\u0001\n)"
      "\xC3\xA9"
      R"(/</p>","plainText":"a","wordCount":1,"bodyHash":"ab","attachmentRefs":["p1","p2"],"expected":["p2"]},)"
      R"("vaultLabel":"bank","tags":[{"id":"01T","name":"home","color":"teal","createdAt":"2024-03-01T10:20:30.456Z"}]})";

  // The attachment's 5000000000 bytes exceed 4294967295, the largest unsigned 32-bit value, so a
  // narrower count would be cut off. The snippet's <b> tags must come through unescaped. The
  // counted stack embeds json_to_string(bare_stack()), whose own form the first case already pins.
  expect_cases({
      {"stack without colour, theme, archive or tag filter", json_to_string(bare_stack()),
       R"({"id":"01S","name":"Work","color":null,"sort":3.0,"theme":null,"view":"stream","sync":"off",)"
       R"("filters":{"filter":"all","sort":"newest"},"claude":false,"archivedAt":null,)"
       R"("createdAt":"2024-03-01T10:20:30.456Z","modifiedAt":"2024-03-01T10:20:30.456Z"})"},
      {"stack with every value, its sort not finite", json_to_string(dressed),
       R"({"id":"01S","name":"Work","color":"gray","sort":null,"theme":"jotter","view":"grid","sync":"onedrive",)"
       R"("filters":{"filter":"todo","sort":"manual","tag":"work"},"claude":true,)"
       R"("archivedAt":"2024-03-02T00:00:00.000Z","createdAt":"2024-03-01T10:20:30.456Z",)"
       R"("modifiedAt":"2024-03-01T10:20:30.456Z"})"},
      {"stack with its count of live notes", json_to_string(StackWithCount{bare_stack(), 7}),
       R"({"stack":)" + json_to_string(bare_stack()) + R"(,"count":7})"},
      {"tag count, tag without colour", json_to_string(TagWithCount{Tag{"01U", "x", std::nullopt, at(kT)}, 0}),
       R"({"tag":{"id":"01U","name":"x","color":null,"createdAt":"2024-03-01T10:20:30.456Z"},"count":0})"},
      {"note without body, tags or optional values", json_to_string(bare_note()), bare_note_text()},
      {"note with body, repeat, stamp and tag", json_to_string(full), full_text},
      {"stream row", json_to_string(StreamRow{"01N", at(kT), true, Kind::todo, std::nullopt}),
       R"({"id":"01N","createdAt":"2024-03-01T10:20:30.456Z","pinned":true,"kind":"todo","color":null})"},
      {"search hit of a sealed note",
       json_to_string(SearchHit{"01N", "01S", Kind::secret, at(kT), "a <b>hit</b>", true, "bank", false}),
       R"({"noteId":"01N","stackId":"01S","kind":"secret","createdAt":"2024-03-01T10:20:30.456Z",)"
       R"("snippet":"a <b>hit</b>","vaulted":true,"label":"bank","stackArchived":false})"},
      {"attachment beyond 32 bits", json_to_string(Attachment{"ff", "image/png", 5000000000LL, at(kT)}),
       R"({"hash":"ff","mime":"image/png","bytes":5000000000,"createdAt":"2024-03-01T10:20:30.456Z"})"},
      {"vault key", json_to_string(VaultKeyInfo{"k1", true, false, true}),
       R"({"keyId":"k1","hasVault":true,"own":false,"asks":true})"},
      {"detection", json_to_string(Detection{Kind::link, Hints{}}), std::string(R"({"kind":"link","hints":)") + kNoHints + "}"},
      {"capture detection", json_to_string(CaptureDetection{Kind::secret, true, {"pw", "bank"}}),
       R"({"kind":"secret","suggestVault":true,"tags":["pw","bank"]})"},
  });
}

TEST(DataModelAnswers, WrapRecordsInTheirAnswerObjects) {
  // Has a colour, unlike the stream row in the test above, whose colour is null.
  const StreamRow row{"01N", at(kT), false, Kind::note, PaperColor::pink};
  // Taken from the writer, since the row's own form is checked above; the pages below test only
  // what surrounds the row.
  const std::string row_text = json_to_string(row);

  // The stream page has 1 row that passes the filter out of 4 in the stack, so swapped counts
  // would show. The removed page holds 1 row and a total of 12, which shows that the total is
  // written as given and not counted from the rows. A failed store keeps its "path" key in both
  // cases, as null or as text.
  expect_cases({
      {"empty stream page", json_to_string(StreamIndex{}), R"({"rows":[],"filteredCount":0,"stackCount":0})"},
      {"stream page: filtered count before stack count", json_to_string(StreamIndex{{row}, 1, 4}),
       R"({"rows":[)" + row_text + R"(],"filteredCount":1,"stackCount":4})"},
      {"smart stack page: stack count first, then the filters",
       json_to_string(SmartStackIndex{{row}, 1, 1, StackFilters{StreamFilter::pinned, StreamSort::oldest, std::nullopt}}),
       R"({"rows":[)" + row_text + R"(],"stackCount":1,"filteredCount":1,"filters":{"filter":"pinned","sort":"oldest"}})"},
      {"nothing removed", json_to_string(RemovedNotes{}), R"({"rows":[],"total":0})"},
      {"removed page cut short by its limit", json_to_string(RemovedNotes{{bare_note()}, 12}),
       R"({"rows":[)" + bare_note_text() + R"(],"total":12})"},
      {"search with unknown tags", json_to_string(SearchResult{{}, {"#nope"}}), R"({"hits":[],"unknownTags":["#nope"]})"},
      {"store open", json_to_string(StoreStatus{StoreOpen{}}), R"({"state":"open"})"},
      {"store failed without a file",
       json_to_string(StoreStatus{StoreFailed{"no_store", "Quillory could not open your notes.", std::nullopt}}),
       R"({"state":"failed","code":"no_store","message":"Quillory could not open your notes.","path":null})"},
      {"store failed with a file", json_to_string(StoreStatus{StoreFailed{"restore_not_rolled_back", "m", "/b/pre"}}),
       R"({"state":"failed","code":"restore_not_rolled_back","message":"m","path":"/b/pre"})"},
      {"unvault", json_to_string(UnvaultResult{bare_note(), 2}),
       R"({"note":)" + bare_note_text() + R"(,"picturesDropped":2})"},
      {"seal", json_to_string(SealResult{bare_note(), true}),
       R"({"note":)" + bare_note_text() + R"(,"backupNotRefreshed":true})"},
      {"seal batch", json_to_string(SealBatchResult{3, false}), R"({"count":3,"backupNotRefreshed":false})"},
  });
}

// Covers answers with no object of their own around them: a list is a bare array, an enum value a
// quoted name, and an absent record or colour the single word null, which is still valid JSON.
TEST(DataModelAnswers, ListsAndAbsentRecords) {
  // In the list of two, "home" stays ahead of "a", so the writer must not sort by name.
  expect_cases({
      {"empty list", json_to_string(std::vector<Stack>{}), "[]"},
      {"list keeps its order", json_to_string(std::vector<Tag>{teal_tag(), Tag{"01V", "a", std::nullopt, at(kT)}}),
       "[" + json_to_string(teal_tag()) + R"(,{"id":"01V","name":"a","color":null,"createdAt":"2024-03-01T10:20:30.456Z"}])"},
      {"no picture picked", json_to_string(std::optional<Attachment>{}), "null"},
      {"no key on the drive", json_to_string(std::optional<VaultKeyInfo>{}), "null"},
      {"neighbour colour", json_to_string(std::optional<PaperColor>{PaperColor::purple}), R"("purple")"},
      {"no neighbour colour", json_to_string(std::optional<PaperColor>{}), "null"},
  });
}

}  // namespace
}  // namespace quillory
