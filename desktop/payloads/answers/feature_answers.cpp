/*
 * Writes the answers of single feature commands. A smart stack is rendered to text by the core's
 * writer and inserted whole, and a Claude suggestion picks its last keys from the variant it
 * holds; the other records are fixed chains of fields.
 */
#include "desktop/payloads/answers/feature_answers.h"

#include <type_traits>

namespace quillory {

std::span<const std::string_view> json_enum_names(ClaudeDesktopResult) {
  // Static storage is required, because the returned span only points at the array. The names
  // stand in enumerator order.
  static constexpr std::string_view names[] = {"opened", "shown"};
  return names;
}

void json_write(JsonWriter& w, const NoteFormats& v) {
  w.begin_object()
      .field("plain", v.plain)
      .field("markdown", v.markdown)
      .field("ai", v.ai)
      .field("html", v.html)
      .end_object();
}

void json_write(JsonWriter& w, const HotkeyProblem& v) {
  w.begin_object().field("chord", v.chord).field("reason", v.reason).end_object();
}

void json_write(JsonWriter& w, const HotkeyStatus& v) {
  w.begin_object().field("pop", v.pop).field("paste", v.paste).end_object();
}

void json_write(JsonWriter& w, const SmartStack& v) {
  std::string text;
  // The core's writer takes the stored form, so the stack is wrapped with an empty stamp; the
  // finished JSON then goes in through raw, not as a string value.
  smart_stack_write_json(smart_stacks::Stored{.stack = v, .stamp = std::nullopt}, text);
  w.raw(text);
}

void json_write(JsonWriter& w, const ClaudeSuggestion& v) {
  w.begin_object().field("id", v.id).field("noteId", v.note_id).field("createdAt", v.created_at);
  // The object is still open here: a suggestion of one tag "a" continues with
  // "kind":"tags","names":["a"].
  std::visit(
      [&w](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, SuggestedTags>) {
          w.field("kind", "tags").field("names", s.names);
        } else {
          // Reached for any alternative but SuggestedTags, so a third kind of suggestion needs a
          // branch of its own.
          w.field("kind", "edit").field("old", s.old).field("new", s.new_);
        }
      },
      v.suggestion);
  w.end_object();
}

void json_write(JsonWriter& w, const AcceptedEdit& v) {
  w.begin_object().field("row", v.row).field("undo", v.undo).end_object();
}

void json_write(JsonWriter& w, const RichExportCounts& v) {
  w.begin_object().field("exported", v.exported).field("omittedVault", v.omitted_vault).end_object();
}

void json_write(JsonWriter& w, const TrashResult& v) {
  w.begin_object().field("count", v.count).field("purged", v.purged).end_object();
}

}  // namespace quillory
