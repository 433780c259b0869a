// Helpers shared by the answer writers' tests: stamp texts as instants, a
// table of (name, written text, expected text) rows checked one by one, and a
// bare stack, tag and note with the texts they are written as.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/records/note_record.h"
#include "core/store/records/stack_record.h"
#include "core/store/records/tag_record.h"
#include "core/time/time.h"

namespace quillory::answer_test {

// A malformed stamp is reported with its text and replaced by a default Timestamp, so the test
// carries on instead of reading an empty optional.
inline Timestamp at(std::string_view stamp_text) {
  auto t = time_parse_stamp(stamp_text);
  EXPECT_TRUE(t.has_value()) << stamp_text;
  return t.value_or(Timestamp{});
}

struct Case {
  std::string name;
  std::string written;
  std::string expected;
};

// The trace puts the row's name into a failure message, and since EXPECT_EQ does not return, one
// wrong row doesn't hide the ones after it.
inline void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, c.expected);
  }
}

// The expected note text spells this instant out as a literal, so the two must change together.
inline constexpr const char* kT = "2024-03-01T10:20:30.456Z";
// Spliced into bare_note_text as the value of "hints": lists that found nothing are [], single
// values null.
inline constexpr const char* kNoHints =
    R"({"tracking":[],"emails":[],"addresses":[],"paths":[],"codeBlock":null,"table":null,)"
    R"("secretLike":[],"urls":[],"phones":[],"colors":[],"part":null,"due":null})";

inline Stack bare_stack() {
  Stack s;
  s.id = "01S";
  s.name = "Work";
  s.sort = 3.0;
  s.created_at = at(kT);
  s.modified_at = at(kT);
  return s;
}

inline Tag teal_tag() { return Tag{.id = "01T", .name = "home", .color = PaperColor::teal, .created_at = at(kT)}; }

// Fields not set here keep the defaults of Note, and bare_note_text spells those out too, such as
// "kindSource":"detected". A changed default therefore needs a change there.
inline Note bare_note() {
  Note n;
  n.id = "01N";
  n.stack_id = "01S";
  n.sort = 0.0;
  n.created_at = at(kT);
  n.modified_at = at(kT);
  n.touched_at = at(kT);
  return n;
}

// Compared character for character, so key order and number form count: the sort of 0.0 has to
// read 0.0, not 0.
inline std::string bare_note_text() {
  return std::string(R"({"id":"01N","stackId":"01S","kind":"note","kindSource":"detected","color":null,)"
                     R"("pinned":false,"sort":0.0,"showMore":false,"createdAt":"2024-03-01T10:20:30.456Z",)"
                     R"("modifiedAt":"2024-03-01T10:20:30.456Z","touchedAt":"2024-03-01T10:20:30.456Z",)"
                     R"("dueAt":null,"repeat":null,"checkedAt":null,"archivedAt":null,"deletedAt":null,)"
                     R"("originDevice":null,"hints":)") +
         kNoHints +
         R"(,"looksSecret":false,"fromClaude":false,"claudeSuggests":false,"bodyStamp":null,"body":null,)"
         R"("vaultLabel":null,"tags":[]})";
}

}  // namespace quillory::answer_test
