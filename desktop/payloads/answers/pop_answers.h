// The answers of the Pop window and of the global shortcuts: what the Pop
// window shows when it opens, and the global shortcuts' problems.
//
// The Pop window's body may come from the Vault and must not outlive its use
// anywhere in memory. The record holds it in a SecretText, which zeroes its
// buffer when released (after the answer is written, and equally when writing
// fails or unwinds), and the answer text is built in one buffer sized exactly
// beforehand, so that no growing buffer leaves a copy behind, and handed over
// as a SecretText too. The shell reads the answer through `view()` and drops
// it once sent.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <optional>
#include <string>

#include "core/json/json_writer.h"
#include "desktop/payloads/secret_text.h"
#include "desktop/payloads/wire_enums.h"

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

// A global shortcut that is not registered, and why.
struct HotkeyProblem {
  std::string chord;  // as the settings hold it, e.g. "Ctrl+Shift+P"
  HotkeyReason reason = HotkeyReason::invalid;

  bool operator==(const HotkeyProblem&) const = default;
};

struct HotkeyStatus {
  std::optional<HotkeyProblem> pop;
  std::optional<HotkeyProblem> paste;

  bool operator==(const HotkeyStatus&) const = default;
};

void json_write(JsonWriter& w, const HotkeyProblem& v);
void json_write(JsonWriter& w, const HotkeyStatus& v);

}  // namespace quillory
