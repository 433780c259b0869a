/*
 * Holds the fixed table of tools the bridge offers and turns an entry into the JSON that
 * tools/list sends. Small helpers make pieces of JSON Schema, and build() joins them with the
 * titles and descriptions in the order clients see. The table is made once, on first use, and both
 * the lookup by name and the listing read from it. The input schemas also decide which arguments
 * are accepted before the socket is asked, so a changed bound or choice changes which calls get
 * through.
 */
#include "desktop/mcp/mcp_tools.h"

#include <algorithm>
#include <vector>

namespace quillory::desktop {

namespace {

using nlohmann::json;

// The largest 32-bit unsigned value: 4294967295 is accepted, 4294967296 is not.
constexpr std::uint32_t kU32Max = 4294967295u;

json text() { return {{"type", "string"}}; }
// A braced list of pairs that each begin with a string becomes a JSON object, not an array. The
// schemas here rely on that, and use json::array where a real array must be certain.
json text_list() { return {{"type", "array"}, {"items", text()}}; }
json count(bool nullable) {
  // Both branches have to be json for the conditional to have one type. A nullable count lists two
  // types, and the minimum and maximum apply only when the value is a number.
  json t = nullable ? json::array({"integer", "null"}) : json("integer");
  return {{"type", t}, {"minimum", 0}, {"maximum", kU32Max}};
}
json described(json schema, std::string_view what) {
  schema["description"] = what;
  return schema;
}
// Doesn't forbid other members, so an argument with an unknown name still fits the schema.
json object(json properties, std::vector<std::string_view> required = {}) {
  json o = {{"type", "object"}, {"properties", std::move(properties)}};
  // With nothing required the member is left out, which means the same as an empty list.
  if (!required.empty()) {
    json names = json::array();
    for (auto name : required) names.push_back(std::string(name));
    o["required"] = std::move(names);
  }
  return o;
}
// json::object() is spelled out because an empty json value is null, and "properties" has to be an
// object.
json nothing() { return object(json::object()); }

json kind_schema() {
  json names = json::array({"note", "link", "todo", "secret", "part", "phone", "color", "code", "prompt", "long",
                            "image", "file"});
  // JSON Schema checks "type" and "enum" separately: null allowed by the type alone would still
  // fail the enum. The kinds are listed again in kind(), so a new kind has to go into both.
  names.push_back(nullptr);
  return {{"type", json::array({"string", "null"})}, {"enum", names}};
}

json search_schema() {
  // Null is allowed, so a client may send an open end of the range as null or leave it out.
  json stamp = {{"type", json::array({"string", "null"})}, {"format", "date-time"}};
  // The range takes in its start but not its end: from 2025-01-01T00:00:00Z to
  // 2025-02-01T00:00:00Z covers January and nothing of February, so ranges set end to end share no
  // note.
  json dates = object({
      {"on", described({{"type", "string"}, {"enum", json::array({"created", "changed"})}},
                       "Which date of a note the range applies to; \"created\" when left out.")},
      {"from", described(stamp, "Only notes whose date is at or after this RFC 3339 date-time (with an offset).")},
      {"to", described(stamp, "Only notes whose date is before this RFC 3339 date-time (with an offset).")},
  });
  // object() writes the plain type "object"; this replaces it so that "dates": null is accepted as
  // well.
  dates["type"] = json::array({"object", "null"});
  // Nothing is required, so {} is a valid search. The schema bounds "limit" only by the 32-bit
  // maximum: 500 fits it, and the 200 is stated in words alone.
  return object({
      {"text", described(text(), "Words to look for; a #word term looks for a tag.")},
      {"tags", described(text_list(), "Tag names every hit must carry, each matching tags that begin with it.")},
      {"stack", described({{"type", json::array({"string", "null"})}}, "Search only this stack (by name).")},
      {"kind", described(kind_schema(), "Only notes of this kind.")},
      {"dates", described(dates, "Only notes whose chosen date lies in this range.")},
      {"archived", described({{"type", "boolean"}}, "true: search archived notes as well.")},
      {"limit", described(count(false), "The most hits wanted: 0 or left out means 50, and at most 200 are given.")},
  });
}

// The answers' members: all written every time.
json answer(json properties) {
  // Collects every key as required, and must do so before `properties` is moved into the result. A
  // member that an answer sometimes leaves out can't be described with this helper, since clients
  // may check answers against the schema.
  json names = json::array();
  for (const auto& [key, value] : properties.items()) names.push_back(key);
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(names)}};
}
json whole() { return {{"type", "integer"}, {"minimum", 0}, {"maximum", kU32Max}}; }
json flag() { return {{"type", "boolean"}}; }
// Never null, unlike the date that search_schema() makes for its own arguments.
json stamp() { return {{"type", "string"}, {"format", "date-time"}}; }
// For answers, where a note always has a kind, so null is not among the choices.
json kind() {
  return {{"type", "string"},
          {"enum", json::array({"note", "link", "todo", "secret", "part", "phone", "color", "code", "prompt", "long",
                                "image", "file"})}};
}
json list_of(json item) { return {{"type", "array"}, {"items", std::move(item)}}; }

// Gives the bare members, not a finished schema, so that search_answer() and notes_answer() can
// add their own before answer() lists what is required.
json hit_members() {
  return {{"id", text()},          {"stack", text()},        {"kind", kind()},    {"tags", text_list()},
          {"createdAt", stamp()}, {"changedAt", stamp()}, {"archived", flag()}};
}
json search_answer() {
  json hit = hit_members();
  // Added before answer() is called; a member put in afterwards would be missing from "required".
  hit["firstLine"] = text();
  hit["excerpt"] = text();
  return answer({{"hits", list_of(answer(std::move(hit)))}, {"preparing", whole()}, {"unknownTags", text_list()}});
}
json notes_answer() {
  json note = hit_members();
  note["fromClaude"] = flag();
  note["text"] = text();
  note["cut"] = flag();
  return answer({{"notes", list_of(answer(std::move(note)))}, {"missing", text_list()}});
}
// The selection, or why there is none.
json selection_answer() {
  // "type" stays beside "anyOf" because the outermost output schema has to be of type object. An
  // answer holding only "why" fits the second form, and one with id, stack, text and at fits the
  // first.
  return {{"type", "object"},
          {"anyOf", json::array({answer({{"id", text()}, {"stack", text()}, {"text", text()}, {"at", whole()}}),
                                 answer({{"why", text()}})})}};
}

// An entry gives its name, title, description, whether it is read-only, the input schema and the
// output schema. Tools that answer null leave the last one out, and mcp_tool_listing then omits
// it. Descriptions refer to other tools by name, so renaming a tool means changing those texts
// too.
std::vector<McpTool> build() {
  std::vector<McpTool> tools;
  tools.push_back({"list_stacks", "List the stacks Claude can see",
                   "Lists the stacks of the user's Quillory notes that the user lets Claude see, in the user's own "
                   "order, each with its name and how many notes it holds (archived, trashed and sealed notes not "
                   "counted). \"hidden\" counts the stacks the user keeps from Claude; those, and the notes in them, "
                   "are out of reach of every tool. Use a stack's name with search_notes or pop_note.",
                   true, nothing(),
                   answer({{"stacks", list_of(answer({{"name", text()}, {"notes", whole()}}))}, {"hidden", whole()}})});
  tools.push_back({"search_notes", "Search the notes",
                   "Searches the notes Claude can see by words, tags, stack, kind and a range of creation or change "
                   "dates, newest first. Each hit gives the note's id, stack, kind, first line, an excerpt around the "
                   "words found, its tags, its dates and whether it is archived; read a whole note with get_notes. "
                   "At most 50 hits by default and never more than 200. \"preparing\" counts notes not yet searchable, "
                   "and \"unknownTags\" the asked tags that match no tag. Sealed (Vault) notes and notes in hidden "
                   "stacks are never found, and values that look like secrets (passwords, keys, card numbers) show "
                   "as \u2022\u2022\u2022\u2022.",
                   true, search_schema(), search_answer()});
  // The limit of 20 is only in the description: the schema sets no maximum length, so a list of 21
  // ids still fits it.
  tools.push_back({"get_notes", "Read notes",
                   "Reads up to 20 notes by id, in the order asked: each with its stack, kind, tags, dates, whether "
                   "it is archived, whether Claude added it, and its text. The texts of one call share a budget of "
                   "60,000 characters; a text shortened by it has \"cut\" true, so ask for fewer notes to read it "
                   "whole. Ids that name no note Claude can see (deleted, sealed in the Vault, or in a hidden stack) "
                   "come back in \"missing\". Values that look like secrets show as \u2022\u2022\u2022\u2022, which "
                   "Claude can't read.",
                   true, object({{"ids", described(text_list(), "The notes' ids, as search_notes gives them.")}}, {"ids"}),
                   notes_answer()});
  // "at" counts the characters before the selection: with "two" selected in "one two" it is 4. The
  // same number can be passed on to suggest_edit.
  tools.push_back({"get_selection", "Read the text the user selected",
                   "Gives the text the user has selected in a note in Quillory's main window: the note's id and "
                   "stack, the selected text, and \"at\", the number of characters of the note before the selection, "
                   "which suggest_edit takes to place an edit. When nothing can be given, \"why\" says so in a "
                   "sentence for the user: nothing selected, the main window closed, a selection touching a hidden "
                   "value (\u2022\u2022\u2022\u2022), or a Secret note, which Claude can't read.",
                   true, nothing(), selection_answer()});
  // "at" is optional and may be null, as "old" alone is enough when it occurs once. In the text "a
  // b a", the old text "a" occurs twice, and an "at" of 4 picks the second.
  tools.push_back({"suggest_edit", "Suggest an edit to a note",
                   "Suggests replacing one passage of a note with new text. Nothing changes until the user accepts "
                   "the suggestion on the note's card; a note holds one edit suggestion, and a new one replaces it. "
                   "\"old\" is quoted exactly from the note's text as get_notes gave it and must occur once, or give "
                   "\"at\" (its offset in characters, as get_selection gives it) to pick one occurrence. \"old\" and "
                   "\"new\" hold at most 10,000 characters each. An edit can't cross a link, a picture, a checkbox, "
                   "a table or a hidden value (\u2022\u2022\u2022\u2022), and Secret notes can't be edited.",
                   false,
                   object({{"id", described(text(), "The note's id.")},
                           {"old", described(text(), "The text to replace, quoted from the note.")},
                           {"new", described(text(), "The text to put in its place.")},
                           {"at", described(count(true), "Where \"old\" begins, in characters from the note's start.")}},
                          {"id", "old", "new"})});
  // The socket answers with a bare array of names, which the session wraps as {"tags":[...]}; the
  // output schema describes that wrapped form.
  tools.push_back({"suggest_tags", "Suggest tags for a note",
                   "Suggests 1 to 8 tags for a note, each 1 to 64 characters with no control characters; a leading "
                   "\"#\" is dropped. The user adds them or dismisses them on the note's card; nothing changes "
                   "before that. Names the note already carries, and repeats (letter case aside), are left out; the "
                   "answer lists the names suggested, and a new suggestion replaces the note's earlier one.",
                   false,
                   object({{"id", described(text(), "The note's id.")},
                           {"tags", described(text_list(), "The tag names to suggest.")}},
                          {"id", "tags"}),
                   answer({{"tags", text_list()}})});
  // Takes effect at once, where the two suggest tools wait for the user to accept, so it is not
  // marked read-only.
  tools.push_back({"pop_note", "Add a new note",
                   "Adds a new note with the given text to a stack Claude can see (the stack's name, letter case "
                   "aside), at once and without asking the user. Each line of the text becomes a paragraph; the "
                   "note is marked as added by Claude, and Quillory detects its kind and hashtags as for any new "
                   "note. The answer gives the new note's id, stack, kind and tags.",
                   false,
                   object({{"stack", described(text(), "The name of the stack to put the note in.")},
                           {"text", described(text(), "The note's text.")}},
                          {"stack", "text"}),
                   answer({{"id", text()}, {"stack", text()}, {"kind", kind()}, {"tags", text_list()}})});
  // Marked read-only because no note changes, though the window shows another one. The answer is
  // null, so there is no output schema.
  tools.push_back({"open_note", "Show a note to the user",
                   "Opens a note Claude can see in Quillory's main window, so the user sees it. It changes nothing "
                   "in the note; a note that is deleted, sealed in the Vault or in a hidden stack can't be opened.",
                   true, object({{"id", described(text(), "The note's id.")}}, {"id"})});
  // "arguments" is a list of names here, while get_prompt takes an object under the same name,
  // with a value for each.
  tools.push_back({"list_prompts", "List the user's prompts",
                   "Lists the prompts the user keeps as notes of kind prompt in stacks Claude can see, sorted by "
                   "name: each with its name, title, stack and the names of the arguments its text takes. Fetch one, "
                   "with its arguments filled in, with get_prompt. At most 100 prompts are read.",
                   true, nothing(),
                   answer({{"prompts", list_of(answer({{"name", text()},
                                                       {"title", text()},
                                                       {"stack", text()},
                                                       {"arguments", text_list()}}))}})});
  // The argument names differ from prompt to prompt, so the schema lists none and only asks that
  // each value be a string: {"n":1} is refused, {"n":"1"} is accepted.
  tools.push_back({"get_prompt", "Fetch a prompt",
                   "Gives the text of one of the user's prompts by its name from list_prompts, with each "
                   "{{argument}} placeholder filled in from \"arguments\"; placeholders without a value stay as "
                   "written. The text holds at most 60,000 characters; \"cut\" is true when it was shortened.",
                   true,
                   object({{"name", described(text(), "The prompt's name, as list_prompts gives it.")},
                           {"arguments", described({{"type", "object"}, {"additionalProperties", text()}},
                                                   "A value for each argument, by argument name.")}},
                          {"name"}),
                   answer({{"name", text()}, {"title", text()}, {"text", text()}, {"cut", flag()}})});
  return tools;
}

}  // namespace

// The language runs a local static's initializer once even when threads arrive together, and the
// table is const afterwards, so it can be read from several threads without a lock. The span stays
// valid until the program ends.
std::span<const McpTool> mcp_tools() {
  static const std::vector<McpTool> tools = build();
  return tools;
}

// Matches the exact name, letter case included, and gives null for a name no tool has, which
// callers must check for.
const McpTool* mcp_tool_named(std::string_view name) {
  const auto tools = mcp_tools();
  const auto it = std::find_if(tools.begin(), tools.end(), [&](const McpTool& t) { return t.name == name; });
  // The pointer leads into the static table, not into the local span, so it outlives this call.
  return it == tools.end() ? nullptr : &*it;
}

// `with_output` is for protocols that have structured answers; the older ones get the listing
// without output schemas.
nlohmann::json mcp_tool_listing(const McpTool& tool, bool with_output) {
  // The hints are written out even when false, because MCP takes a missing destructiveHint or
  // openWorldHint as true. Read-only tools count as idempotent, while calling pop_note twice adds
  // two notes.
  json listing = {{"name", tool.name},
                  {"title", tool.title},
                  {"description", tool.description},
                  {"inputSchema", tool.input_schema},
                  {"annotations",
                   {{"title", tool.title},
                    {"readOnlyHint", tool.read_only},
                    {"destructiveHint", false},
                    {"idempotentHint", tool.read_only},
                    {"openWorldHint", false}}}};
  // Both conditions matter: open_note and suggest_edit have no output schema under any protocol,
  // and writing theirs would send a null where a client expects an object.
  if (with_output && !tool.output_schema.is_null()) listing["outputSchema"] = tool.output_schema;
  return listing;
}

}  // namespace quillory::desktop
