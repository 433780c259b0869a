/*
 * Converts the results of Claude's tools into generic JSON values. Where an answer holds a list of
 * records, the function fills an array with one object per record, in the order given, and moves
 * it into the enclosing object. Times and kinds go through two small helpers, so they have the
 * same text form in every answer.
 */
#include "desktop/payloads/answers/claude_tool_answers.h"

#include "core/json/json_enum.h"
#include "core/time/time.h"

namespace quillory {

namespace {

// Passed on as a string because nlohmann::json by default turns an enum into its underlying
// number.
nlohmann::json kind_json(Kind k) { return std::string(enum_name(k)); }
nlohmann::json stamp_json(Timestamp t) { return time_format_stamp(t); }

}  // namespace

nlohmann::json claude_stack_list_to_json(const ClaudeStackList& v) {
  // Created as an array because a default JSON value is null: with no stacks the loop adds
  // nothing, and the answer must still hold "stacks":[].
  auto stacks = nlohmann::json::array();
  // The braces become an object because each inner pair starts with a string; otherwise
  // nlohmann::json would read them as an array.
  for (const auto& s : v.stacks) stacks.push_back({{"name", s.name}, {"notes", s.notes}});
  return {{"hidden", v.hidden}, {"stacks", std::move(stacks)}};
}

nlohmann::json claude_search_answer_to_json(const ClaudeSearchResult& v) {
  auto hits = nlohmann::json::array();
  for (const auto& h : v.hits) {
    hits.push_back({{"archived", h.archived},
                    {"changedAt", stamp_json(h.changed_at)},
                    {"createdAt", stamp_json(h.created_at)},
                    {"excerpt", h.excerpt},
                    {"firstLine", h.first_line},
                    {"id", h.id},
                    {"kind", kind_json(h.kind)},
                    {"stack", h.stack},
                    {"tags", h.tags}});
  }
  return {{"hits", std::move(hits)}, {"preparing", v.preparing}, {"unknownTags", v.unknown_tags}};
}

nlohmann::json claude_notes_answer_to_json(const ClaudeNoteList& v) {
  auto notes = nlohmann::json::array();
  for (const auto& n : v.notes) {
    notes.push_back({{"archived", n.archived},
                     {"changedAt", stamp_json(n.changed_at)},
                     {"createdAt", stamp_json(n.created_at)},
                     {"cut", n.cut},
                     {"fromClaude", n.from_claude},
                     {"id", n.id},
                     {"kind", kind_json(n.kind)},
                     {"stack", n.stack},
                     {"tags", n.tags},
                     {"text", n.text}});
  }
  return {{"missing", v.missing}, {"notes", std::move(notes)}};
}

nlohmann::json claude_popped_note_to_json(const ClaudePoppedNote& v) {
  return {{"id", v.id}, {"kind", kind_json(v.kind)}, {"stack", v.stack}, {"tags", v.tags}};
}

nlohmann::json claude_prompt_list_to_json(std::span<const ClaudePrompt> prompts) {
  auto list = nlohmann::json::array();
  for (const auto& p : prompts) {
    list.push_back({{"arguments", p.arguments}, {"name", p.name}, {"stack", p.stack}, {"title", p.title}});
  }
  // The doubled braces matter: they make an object with one member, while {"prompts", list} in
  // single braces would become an array of two elements.
  return {{"prompts", std::move(list)}};
}

nlohmann::json claude_prompt_text_to_json(const ClaudePromptFilled& v) {
  return {{"cut", v.cut}, {"name", v.name}, {"text", v.text}, {"title", v.title}};
}

}  // namespace quillory
