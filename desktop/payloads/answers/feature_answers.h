// The answers of single feature commands: a note's copy formats, the global
// shortcuts' problems, the page's form of a smart stack, Claude's pending
// suggestions and an accepted edit, the counts of a rich export, where the Claude extension went,
// and the outcome of moving notes to the Trash.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. Exceptions: a smart stack without a tag leaves `tag` out; a Claude
// suggestion carries `names` or `old` and `new` by its kind; the Claude
// extension answer is a bare JSON string.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/json_writer.h"
#include "core/settings/smart_stack.h"
#include "core/store/records/note_record.h"
#include "core/time/time.h"
#include "desktop/payloads/shared_records.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

// One note in the four forms the page copies.
struct NoteFormats {
  std::string plain;
  std::string markdown;
  std::string ai;
  std::string html;
};

// A global shortcut that is not registered, and why.
struct HotkeyProblem {
  std::string chord;  // as the settings hold it, e.g. "Ctrl+Shift+P"
  HotkeyReason reason = HotkeyReason::invalid;
};

struct HotkeyStatus {
  std::optional<HotkeyProblem> pop;
  std::optional<HotkeyProblem> paste;
};

// A pending Claude suggestion: tags to add, or an edit that replaces `old` by
// `new_`. Only these are sent; what else the stored edit holds stays behind.
struct SuggestedTags {
  std::vector<std::string> names;
};
struct SuggestedEdit {
  std::string old;
  std::string new_;
};
struct ClaudeSuggestion {
  std::string id;
  std::string note_id;
  Timestamp created_at{};
  std::variant<SuggestedTags, SuggestedEdit> suggestion;
};

// An accepted Claude edit and what the page hands back to undo it.
struct AcceptedEdit {
  Note row;
  EditUndo undo;
};

struct RichExportCounts {
  std::uint64_t exported = 0;
  std::uint64_t omitted_vault = 0;  // sealed notes left out
};

// Where the Claude extension package went: handed to the application
// registered for it, or shown in the file manager. Written as a bare string.
enum class ClaudeDesktopResult : std::uint8_t { opened, shown };
std::span<const std::string_view> json_enum_names(ClaudeDesktopResult);

// Notes moved to the Trash, or purged when the Trash keeps nothing.
struct TrashResult {
  std::uint32_t count = 0;
  bool purged = false;
};
using TrashOutcome = TrashResult;

void json_write(JsonWriter& w, const NoteFormats& v);
void json_write(JsonWriter& w, const HotkeyProblem& v);
void json_write(JsonWriter& w, const HotkeyStatus& v);
// A smart stack (core/settings/smart_stack.h) as the page receives it: the
// stored form without its change stamp, written by the core's own writer.
void json_write(JsonWriter& w, const SmartStack& v);
void json_write(JsonWriter& w, const ClaudeSuggestion& v);
void json_write(JsonWriter& w, const AcceptedEdit& v);
void json_write(JsonWriter& w, const RichExportCounts& v);
void json_write(JsonWriter& w, const TrashResult& v);

}  // namespace quillory
