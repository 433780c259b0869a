// Each tool's schema against the socket's own reader of that tool's
// arguments: on a table of argument objects, both accept or both refuse (the
// reader given the arguments as the bridge sends them, whole numbers as
// integers).
// (The reader's other forms, a record as an array of its fields and an
// enumeration as {"todo":null}, are the reader's alone: the schema names the
// plain object form.)
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "desktop/mcp/mcp_tools.h"
#include "desktop/mcp/schema_check.h"
#include "desktop/payloads/args/claude_tool_args.h"

namespace quillory::desktop {
namespace {

using nlohmann::json;

// True when the reader for `tool` accepts the arguments; the record it builds is thrown away,
// since only the verdict is compared.
bool record_reads(std::string_view tool, const json& args) {
  // The readers return different record types, so a lambda for each brings them down to one bool
  // signature.
  static const std::map<std::string_view, std::function<bool(const json&)>> readers = {
      {"search_notes", [](const json& a) { return note_search_from_json_value(a).has_value(); }},
      {"get_notes", [](const json& a) { return get_notes_from_json_value(a).has_value(); }},
      {"suggest_tags", [](const json& a) { return suggest_tags_from_json_value(a).has_value(); }},
      {"suggest_edit", [](const json& a) { return suggest_edit_from_json_value(a).has_value(); }},
      {"get_prompt", [](const json& a) { return get_prompt_from_json_value(a).has_value(); }},
      {"open_note", [](const json& a) { return open_note_from_json_value(a).has_value(); }},
      {"pop_note", [](const json& a) { return pop_note_from_json_value(a).has_value(); }},
  };
  // at throws for a tool without an entry, so a table row for another tool needs its reader added
  // above first.
  return readers.at(tool)(args);
}

// One row holds one verdict for both sides. The arguments stay JSON text so that the spelling of a
// number, 10.0 or 1e1, reaches the parser as written.
struct Case {
  std::string_view tool;
  std::string_view args;
  bool fits;
};

TEST(McpSchemas, AgreeWithTheSocketsReaders) {
  // The limit rows sit on both sides of the edge: 4294967295 passes and 4294967296 doesn't,
  // written plainly or with an exponent, and 18446744073709551615 lies past signed 64 bits, which
  // find_misfit handles apart. The null rows show that null and an absent member differ: stack,
  // kind and dates take null, while text, tags and archived may only be left out.
  const Case cases[] = {
      {"search_notes", R"({})", true},
      {"search_notes", R"({"text":"fox","tags":["a"],"archived":true,"limit":0})", true},
      {"search_notes", R"({"limit":4294967295})", true},
      {"search_notes", R"({"limit":4294967296})", false},
      {"search_notes", R"({"limit":-1})", false},
      {"search_notes", R"({"limit":10.0})", true},
      {"search_notes", R"({"limit":1e1})", true},
      {"search_notes", R"({"limit":4.294967295e9})", true},
      {"search_notes", R"({"limit":4.294967296e9})", false},
      {"search_notes", R"({"limit":10.5})", false},
      {"search_notes", R"({"limit":-0.0})", true},
      {"search_notes", R"({"limit":"20"})", false},
      {"search_notes", R"({"limit":18446744073709551615})", false},
      {"search_notes", R"({"archived":null})", false},
      {"search_notes", R"({"text":null})", false},
      {"search_notes", R"({"tags":null})", false},
      {"search_notes", R"({"tags":["a",7]})", false},
      {"search_notes", R"({"stack":null,"kind":null,"dates":null})", true},
      {"search_notes", R"({"kind":"todo"})", true},
      {"search_notes", R"({"kind":"Todo"})", false},
      {"search_notes", R"({"kind":{}})", false},
      {"search_notes", R"({"dates":{}})", true},
      {"search_notes", R"({"dates":{"on":null}})", false},
      {"search_notes", R"({"dates":{"on":"changed","from":"2025-01-01T00:00:00+01:00","to":null}})", true},
      {"search_notes", R"({"dates":{"on":"updated"}})", false},
      {"search_notes", R"({"dates":{"from":"2025-01-01T10:00:00.123456Z"}})", true},
      {"search_notes", R"({"dates":{"from":"2025-01-01"}})", false},
      {"search_notes", R"({"dates":{"to":"2025-01-01T10:00:00"}})", false},
      {"search_notes", R"({"dates":{"to":"2025-13-01T10:00:00Z"}})", false},
      {"search_notes", R"({"unknown":[1,2]})", true},
      {"get_notes", R"({"ids":["A","B"]})", true},
      {"get_notes", R"({"ids":[]})", true},
      {"get_notes", R"({})", false},
      {"get_notes", R"({"ids":null})", false},
      {"get_notes", R"({"ids":["A",7]})", false},
      {"suggest_tags", R"({"id":"A","tags":["x","y"]})", true},
      {"suggest_tags", R"({"id":"A","tags":"x"})", false},
      {"suggest_tags", R"({"id":"A"})", false},
      {"suggest_edit", R"({"id":"A","old":"x","new":"y"})", true},
      {"suggest_edit", R"({"id":"A","old":"x","new":"y","at":null,"note":"z"})", true},
      {"suggest_edit", R"({"id":"A","old":"x","new":"y","at":7})", true},
      {"suggest_edit", R"({"id":"A","old":"x","new":"y","at":-1})", false},
      {"suggest_edit", R"({"id":"A","old":"x","new":"y","at":7e0})", true},
      {"suggest_edit", R"({"id":"A","old":"x"})", false},
      {"suggest_edit", R"({"id":1,"old":"x","new":"y"})", false},
      {"get_prompt", R"({"name":"p"})", true},
      {"get_prompt", R"({"name":"p","arguments":{"who":"me"}})", true},
      {"get_prompt", R"({"name":"p","arguments":{"n":1}})", false},
      {"get_prompt", R"({"name":"p","arguments":null})", false},
      {"get_prompt", R"({"arguments":{}})", false},
      {"open_note", R"({"id":"A"})", true},
      {"open_note", R"({"id":null})", false},
      {"open_note", R"({})", false},
      {"pop_note", R"({"stack":"Inbox","text":"hi"})", true},
      {"pop_note", R"({"stack":"Inbox"})", false},
      {"pop_note", R"({"stack":"Inbox","text":false})", false},
  };
  for (const auto& c : cases) {
    // Parsed afresh for each row because schema_whole_numbers changes it below.
    json args = json::parse(c.args);
    const McpTool* tool = mcp_tool_named(c.tool);
    // Stops the whole test on an unknown name, as the next line follows the pointer.
    ASSERT_NE(tool, nullptr) << c.tool;
    // Judged before the rewrite, so the schema sees 10.0 as the assistant would send it.
    EXPECT_EQ(!schema_mismatch(tool->input_schema, args).has_value(), c.fits) << c.tool << " " << c.args;
    // Runs for refused rows too: 4.294967296e9 becomes the integer 4294967296, which the reader
    // must refuse by its size, while 10.5 stays a fraction.
    schema_whole_numbers(tool->input_schema, args);
    EXPECT_EQ(record_reads(c.tool, args), c.fits) << c.tool << " " << c.args << " (the socket's reader)";
  }
}

// These three have no entry in record_reads, so only the schema side is tested: a member it
// doesn't name passes, whatever is nested in it.
TEST(McpSchemas, ToolsWithoutArgumentsTakeAnyObject) {
  for (std::string_view name : {"list_stacks", "list_prompts", "get_selection"}) {
    EXPECT_FALSE(schema_mismatch(mcp_tool_named(name)->input_schema, json::parse(R"({"x":[1,{"y":null}]})")));
  }
}

// The number 5 sits two levels down, so this covers the joining of places with a dot on the way
// through dates to from.
TEST(McpSchemas, AMisfitNamesItsPlace) {
  const auto why = schema_mismatch(mcp_tool_named("search_notes")->input_schema,
                                   json::parse(R"({"dates":{"from":5}})"));
  ASSERT_TRUE(why);
  // Looks for the path alone, which leaves the rest of the sentence free to change.
  EXPECT_NE(why->find("dates.from"), std::string::npos) << *why;
}

}  // namespace
}  // namespace quillory::desktop
