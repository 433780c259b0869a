// The page's forms of the data model: exact texts, key orders, nulls, empty
// lists, escaping and number forms.
#include "desktop/payloads/answers/data_model_records.h"

#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::bare_note;
using answer_test::bare_note_text;
using answer_test::bare_stack;
using answer_test::expect_cases;
using answer_test::kNoHints;
using answer_test::kT;
using answer_test::teal_tag;

// Pairs each record's JSON text with a literal expectation, so a renamed key, a moved key or a
// changed number form fails here. Stacks and notes appear both sparse and filled, because absent
// and set values take different forms.
TEST(DataModelRecords, WriteTheirExactForms) {
  Stack dressed = bare_stack();
  dressed.color = PaperColor::gray;
  // NaN has no JSON number form, so the expected text has "sort":null, while the bare stack's sort
  // comes out as 3.0.
  dressed.sort = std::numeric_limits<double>::quiet_NaN();
  dressed.theme = "jotter";
  dressed.view = StackView::grid;
  dressed.sync = StackSync::onedrive;
  // Setting the tag adds a tag key inside filters; the bare stack's expected text leaves that key
  // out instead of writing null.
  dressed.filters = StackFilters{StreamFilter::todo, StreamSort::manual, "work"};
  dressed.claude = true;
  dressed.archived_at = at("2024-03-02T00:00:00.000Z");

  Note full = bare_note();
  // The trailing underscore avoids the C++ keyword; the expected text is "long".
  full.kind = Kind::long_;
  full.kind_source = KindSource::manual;
  full.color = PaperColor::yellow;
  full.pinned = true;
  // One millionth is expected as 1e-6, in exponent form and without a padded exponent such as
  // 1e-06.
  full.sort = 0.000001;
  full.due_at = at("2024-03-05T08:00:00.000Z");
  // A weekly repeat has a weekday but no day of the month, and the unused part must still appear
  // as "dayOfMonth":null.
  full.repeat = Repeat{RepeatUnit::week, 2, DayOfWeek::monday, std::nullopt};
  full.origin_device = "01D";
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
  // Assembled from pieces because a raw literal would take \xC3\xA9 as plain characters; those
  // bytes need an ordinary literal between two raw ones.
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

  // The attachment size 5000000000 is above 4294967295, so a size squeezed into 32 bits would
  // print a different number.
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
      {"note without body, tags or optional values", json_to_string(bare_note()), bare_note_text()},
      {"note with body, repeat, stamp and tag", json_to_string(full), full_text},
      {"stream row", json_to_string(StreamRow{"01N", at(kT), true, Kind::todo, std::nullopt}),
       R"({"id":"01N","createdAt":"2024-03-01T10:20:30.456Z","pinned":true,"kind":"todo","color":null})"},
      {"attachment beyond 32 bits", json_to_string(Attachment{"ff", "image/png", 5000000000LL, at(kT)}),
       R"({"hash":"ff","mime":"image/png","bytes":5000000000,"createdAt":"2024-03-01T10:20:30.456Z"})"},
      {"detection", json_to_string(Detection{Kind::link, Hints{}}), std::string(R"({"kind":"link","hints":)") + kNoHints + "}"},
  });
}

TEST(DataModelRecords, ListsAndAbsentRecords) {
  // The tags are named home and then a, so sorting by name would show up as a swapped array. An
  // empty vector gives [], an empty optional gives null, and a filled optional gives just its
  // value, here a quoted colour name.
  expect_cases({
      {"empty list", json_to_string(std::vector<Stack>{}), "[]"},
      {"list keeps its order", json_to_string(std::vector<Tag>{teal_tag(), Tag{"01V", "a", std::nullopt, at(kT)}}),
       "[" + json_to_string(teal_tag()) + R"(,{"id":"01V","name":"a","color":null,"createdAt":"2024-03-01T10:20:30.456Z"}])"},
      {"no picture picked", json_to_string(std::optional<Attachment>{}), "null"},
      {"neighbour colour", json_to_string(std::optional<PaperColor>{PaperColor::purple}), R"("purple")"},
      {"no neighbour colour", json_to_string(std::optional<PaperColor>{}), "null"},
  });
}

}  // namespace
}  // namespace quillory
