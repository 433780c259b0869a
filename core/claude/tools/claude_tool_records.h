// The arguments and answers of Claude's reading tools, as the core takes and
// gives them; the tool layer writes them as JSON under the keys named beside
// each member. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/store_enums.h"
#include "core/time/time.h"

namespace quillory {

enum class ClaudeDateField : std::uint8_t { created, changed };

struct ClaudeDateRange {
  ClaudeDateField on = ClaudeDateField::created;
  std::optional<Timestamp> from;  // inclusive
  std::optional<Timestamp> to;    // exclusive
};

struct NoteSearch {
  std::string text;
  std::vector<std::string> tags;
  std::optional<std::string> stack;
  std::optional<Kind> kind;
  std::optional<ClaudeDateRange> dates;
  bool archived = false;
  std::uint32_t limit = 0;  // 0 asks for 50; at most 200 are answered
};

struct ClaudeStackEntry {
  std::string name;   // name
  std::uint32_t notes = 0;  // notes: neither trashed, archived nor sealed
};
struct ClaudeStackList {
  std::vector<ClaudeStackEntry> stacks;
  std::uint32_t hidden = 0;  // unarchived stacks Claude can't see
};

struct ClaudeSearchHit {
  std::string id;
  std::string stack;
  Kind kind = Kind::note;
  std::string first_line;  // firstLine
  std::string excerpt;
  std::vector<std::string> tags;
  Timestamp created_at{};  // createdAt
  Timestamp changed_at{};  // changedAt
  bool archived = false;
};
struct ClaudeSearchResult {
  std::vector<ClaudeSearchHit> hits;
  std::uint32_t preparing = 0;            // notes that pass the filters but can't be searched by words yet
  std::vector<std::string> unknown_tags;  // unknownTags
};

struct ClaudeNote {
  std::string id;
  std::string stack;
  Kind kind = Kind::note;
  std::vector<std::string> tags;
  Timestamp created_at{};
  Timestamp changed_at{};
  bool archived = false;
  bool from_claude = false;  // fromClaude
  std::string text;          // the Claude-visible text, possibly shortened
  bool cut = false;
};
struct ClaudeNoteList {
  std::vector<ClaudeNote> notes;
  std::vector<std::string> missing;
};

// A stack found by name, and a visible tag.
struct ClaudeStackRef {
  std::string id;
  std::string name;
};

}  // namespace quillory
