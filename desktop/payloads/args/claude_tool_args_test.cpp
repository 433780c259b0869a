/*
 * Feeds JSON texts to the tool argument readers and checks what is accepted, what is refused and
 * how defaults come out. Note searches are flattened into one line of text, so a table can hold
 * many inputs beside their expected results. The other records are checked field by field, in both
 * their object and array forms. Refusals are tested as such, without comparing the reason.
 */
#include "desktop/payloads/args/claude_tool_args.h"

#include <gtest/gtest.h>

#include "core/time/time.h"

namespace quillory {
namespace {

// json::parse throws on malformed text, so the inputs must be valid JSON; what is tested is the
// reading of the value, not the parser.
nlohmann::json args(std::string_view text) { return nlohmann::json::parse(text); }

// Renders each field, with "-" for an absent optional, so one string comparison also catches a
// change in a field the case did not mean to touch.
std::string search_of(std::string_view text) {
  auto r = note_search_from_json_value(args(text));
  if (!r) return "refused";
  std::string out = "text=" + r->text + " tags=" + std::to_string(r->tags.size()) +
                    " stack=" + r->stack.value_or("-") + " kind=" + (r->kind ? std::string(enum_name(*r->kind)) : "-") +
                    " archived=" + (r->archived ? "1" : "0") + " limit=" + std::to_string(r->limit);
  // The date part is added only when a range is present, which keeps {"dates":{}} apart from a
  // search without dates.
  if (r->dates) {
    out += " on=" + std::string(r->dates->on == ClaudeDateField::changed ? "changed" : "created");
    out += " from=" + (r->dates->from ? time_format_stamp(*r->dates->from) : "-");
    out += " to=" + (r->dates->to ? time_format_stamp(*r->dates->to) : "-");
  }
  return out;
}

TEST(NoteSearchArgs, AcceptedAndRefusedForms) {
  const std::string all_default = "text= tags=0 stack=- kind=- archived=0 limit=0";
  const std::pair<std::string_view, std::string> cases[] = {
      {"{}", all_default},
      {"[]", all_default},
      {R"({"unknown":[1,2],"Text":"x"})", all_default},
      {R"({"stack":null,"kind":null,"dates":null})", all_default},
      {R"({"limit":4294967295})", "text= tags=0 stack=- kind=- archived=0 limit=4294967295"},
      {R"(["w",["a"],"S","todo",null,true,7])", "text=w tags=1 stack=S kind=todo archived=1 limit=7"},
      {R"({"kind":{"todo":null}})", "text= tags=0 stack=- kind=todo archived=0 limit=0"},
      {R"({"dates":{}})", all_default + " on=created from=- to=-"},
      {R"({"dates":{"on":"changed","from":"2025-01-01T00:00:00+01:00"}})",
       all_default + " on=changed from=2024-12-31T23:00:00.000Z to=-"},
      {R"({"dates":{"from":"2025-01-01T10:00:00.123456Z"}})",
       all_default + " on=created from=2025-01-01T10:00:00.123Z to=-"},
      {"null", "refused"},
      {"5", "refused"},
      {R"("text")", "refused"},
      {"true", "refused"},
      {R"({"archived":null})", "refused"},
      {R"({"text":null})", "refused"},
      {R"({"tags":null})", "refused"},
      {R"({"tags":["a",1]})", "refused"},
      {R"({"limit":-1})", "refused"},
      {R"({"limit":4294967296})", "refused"},
      {R"({"limit":10.0})", "refused"},
      {R"({"limit":1e1})", "refused"},
      {R"({"limit":"20"})", "refused"},
      {R"({"limit":null})", "refused"},
      {R"({"kind":"Todo"})", "refused"},
      {R"({"kind":{"todo":1}})", "refused"},
      {R"({"kind":{}})", "refused"},
      {R"({"dates":{"on":null}})", "refused"},
      {R"({"dates":{"from":"2025-01-01"}})", "refused"},
      {R"({"dates":{"from":"2025-01-01T10:00:00"}})", "refused"},
      {R"(["w",[],null,null,null,false,0,"extra"])", "refused"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(search_of(text), expected) << text;
}

TEST(NoteSearchArgs, ADateAfterTheYear9999IsToldApart) {
  // 23:00 at -02:00 is 01:00 UTC on the next day, which falls in the year 10000. The search itself
  // is refused, and the second function gives the reason.
  const auto late = args(R"({"dates":{"to":"9999-12-31T23:00:00-02:00"}})");
  EXPECT_FALSE(note_search_from_json_value(late));
  EXPECT_TRUE(claude_date_beyond_range(late));
  // The array form with `from` just over the edge: 23:30 plus 31 minutes is 00:01 of the next day.
  EXPECT_TRUE(claude_date_beyond_range(args(R"(["",[],null,null,["created","9999-12-31T23:30:00-00:31"]])")));
  // None of these may be blamed on the range: 21:00 at -02:00 is 23:00 UTC and still fits, month
  // 13 and offset -24:00 are malformed, a bare date has no time, and the last two hold no bounds
  // at all.
  for (const char* other : {R"({"dates":{"to":"9999-12-31T21:00:00-02:00"}})", R"({"dates":{"to":"2025-13-01T00:00:00Z"}})",
                            R"({"dates":{"to":"9999-12-31T23:00:00-24:00"}})", R"({"dates":{"to":"9999-12-31"}})",
                            R"({"dates":5})", "{}"}) {
    EXPECT_FALSE(claude_date_beyond_range(args(other))) << other;
  }
}

TEST(ToolArgs, RecordsReadByKeyOrPosition) {
  // The outer array is the record and the inner one is its single field, ids. Without the outer
  // one, ["A","B"] would put a text where the list belongs, so it is refused below.
  auto notes = get_notes_from_json_value(args(R"([["A","B"]])"));
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->ids, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(get_notes_from_json_value(args(R"({"ids":[]})")));
  EXPECT_FALSE(get_notes_from_json_value(args(R"(["A","B"])")));
  EXPECT_FALSE(get_notes_from_json_value(args("[]")));
  EXPECT_FALSE(get_notes_from_json_value(args(R"({"ids":["A",7]})")));
  EXPECT_FALSE(get_notes_from_json_value(args(R"({"ids":null})")));
  // nullptr converts to a JSON null, which is neither an object nor an array.
  EXPECT_FALSE(get_notes_from_json_value(nullptr));

  // The extra key "note" is skipped, not refused, and a missing `at` stays empty.
  auto edit = suggest_edit_from_json_value(args(R"({"id":"A","old":"x","new":"y","note":"z"})"));
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->new_, "y");
  EXPECT_FALSE(edit->at);
  auto at_null = suggest_edit_from_json_value(args(R"({"id":"A","old":"x","new":"y","at":null})"));
  ASSERT_TRUE(at_null);
  EXPECT_FALSE(at_null->at);
  // By position, `at` is the fourth element, after id, old and new.
  auto at = suggest_edit_from_json_value(args(R"(["A","x","y",12])"));
  ASSERT_TRUE(at);
  EXPECT_EQ(at->at, 12u);
  EXPECT_FALSE(suggest_edit_from_json_value(args(R"({"id":"A","old":"x","new":"y","at":-1})")));
  EXPECT_FALSE(suggest_edit_from_json_value(args(R"({"id":"A","old":"x"})")));
  EXPECT_FALSE(suggest_edit_from_json_value(args(R"({"id":"A","old":null,"new":"y"})")));

  auto prompt = get_prompt_from_json_value(args(R"({"name":"p"})"));
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(prompt->arguments.empty());
  auto filled = get_prompt_from_json_value(args(R"({"name":"p","arguments":{"who":"me"}})"));
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->arguments.at("who"), "me");
  // Argument values must be texts: a number is refused and not converted.
  EXPECT_FALSE(get_prompt_from_json_value(args(R"({"name":"p","arguments":{"n":1}})")));
  EXPECT_FALSE(get_prompt_from_json_value(args(R"({"name":"p","arguments":null})")));

  // An empty tag list is a valid value, but leaving the key out is not.
  EXPECT_TRUE(suggest_tags_from_json_value(args(R"({"id":"A","tags":[]})")));
  EXPECT_FALSE(suggest_tags_from_json_value(args(R"({"id":"A"})")));
  EXPECT_TRUE(pop_note_from_json_value(args(R"(["Inbox","text"])")));
  EXPECT_FALSE(pop_note_from_json_value(args(R"({"stack":"Inbox","text":null})")));
  EXPECT_FALSE(open_note_from_json_value(args(R"({"id":5})")));
  // A bare text is refused even though the record has a single text field; it must be wrapped in
  // an object or array.
  EXPECT_FALSE(open_note_from_json_value(args(R"("A")")));
}

}  // namespace
}  // namespace quillory
