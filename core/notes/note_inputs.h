// The two inputs of note writes: NewNote (a note to create) and NotePatch
// (the changes to one note), as the store takes them. Both are plain values
// with no behaviour of their own; the store's note operations judge their
// content (note_create.h, note_update.h).
//
// Header-only, so that readers of these records elsewhere (the page's command
// arguments) can share the one definition without linking the store.
#pragma once

#include <optional>
#include <string>

#include "core/hints/repeat_rule.h"
#include "core/json/json_patch.h"
#include "core/json/store_enums.h"
#include "core/time/time.h"

namespace quillory {

// A note to create. An absent kind lets detection choose; an absent creation
// time means now; with `hashtags` the #words of the body become its tags.
struct NewNote {
  std::string html;
  std::optional<PaperColor> color;
  std::optional<Kind> kind;
  std::optional<Timestamp> due_at;
  std::optional<Timestamp> created_at;
  bool hashtags = false;

  bool operator==(const NewNote&) const = default;
};

// The changes to one note; a member left empty changes nothing.
struct NotePatch {
  std::optional<std::string> html;
  std::optional<Patch<PaperColor>> color;
  std::optional<Patch<Timestamp>> due_at;
  std::optional<Patch<Repeat>> repeat;
  std::optional<Kind> kind;
  bool detect_kind = false;
  std::optional<bool> checked;
  // Three states: empty (no race check), engaged and empty (the edited body
  // had no stamp), or the stamp of the body the edit started from.
  std::optional<std::optional<Stamp>> base_body_stamp;

  bool operator==(const NotePatch&) const = default;
};

}  // namespace quillory
