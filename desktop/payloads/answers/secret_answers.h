// Answers that carry a note's text which may come from the Vault: what the Pop
// window shows when it opens, and the revealed text of a sealed note.
//
// Such text must not outlive its use anywhere in memory. The record holds it
// in a SecretText, which zeroes its buffer when released (after the answer is
// written, and equally when writing fails or unwinds), and the answer text is
// built in one buffer sized exactly beforehand, so that no growing buffer
// leaves a copy behind, and handed over as a SecretText too. The shell reads
// the answer through `view()` and drops it once sent.
// Pure; any thread may call these.
#pragma once

#include <optional>
#include <string>

#include "desktop/payloads/secret_text.h"

namespace quillory {

// What the Pop window shows when it opens.
struct PopOpened {
  std::optional<SecretText> html;  // the body to show, or none
  bool vault = false;
  std::optional<std::string> stack_id;
};

// {"html":..,"vault":..,"stackId":..}. The record's html is released (its
// buffer zeroed) before this returns, on every path.
[[nodiscard]] SecretText pop_opened_answer(PopOpened&& opened);

// The bare JSON string of a revealed sealed note's text. `plain_text` is
// overwritten with zero bytes over its whole capacity and emptied before this
// returns, on every path.
[[nodiscard]] SecretText vault_reveal_answer(std::string&& plain_text);

}  // namespace quillory
