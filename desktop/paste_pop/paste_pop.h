// Paste to pop: the clipboard's text becomes a text note, or else its picture
// a note showing that picture, in the current stack, without any window.
//
//   PasteOutcome out = paste_to_pop(*app, reader);   // on the blocking pool
//   notify(paste_outcome_sentence(out));
//
// The clipboard lock of AppState is held while the clipboard is read and, for
// text, compared with a pending Vault-secret clearing (a copied secret is
// never popped); for a picture it is held to the end. The text read is zeroed
// whatever the outcome. A failed store step is logged (target
// quillory_desktop_lib::paste), except no_store, and answers not_saved.
//
// Threads: a thread that may block (the blocking pool).
#pragma once

#include <cstdint>
#include <string>

#include "desktop/app/app_state.h"
#include "desktop/platform/clipboard_reader.h"

namespace quillory::desktop {

struct PasteOutcome {
  enum class Kind : std::uint8_t {
    popped,
    vault_secret,
    empty,
    no_text,
    too_much_text,
    picture_too_big,
    no_stack,
    unreadable,
    not_saved,
  };
  Kind kind = Kind::not_saved;
  std::string stack_name;  // only for popped

  bool operator==(const PasteOutcome&) const = default;
};

[[nodiscard]] PasteOutcome paste_to_pop(AppState& app, platform::ClipboardReader& clipboard);

// The one sentence shown for an outcome.
[[nodiscard]] std::string paste_outcome_sentence(const PasteOutcome& outcome);

}  // namespace quillory::desktop
