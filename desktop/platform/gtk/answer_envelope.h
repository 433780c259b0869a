// The one JSON envelope every call from a page is answered with:
// {"ok":true,"value":V} or {"ok":false,"error":E}, where E is the command's
// error object or the rejection text as a JSON string. The init script turns
// it into resolve(V) / reject(E). A bytes answer is not put in an envelope:
// its bytes are held for the window (HeldBytes) and the envelope
// {"ok":true,"bytes":T} carries the token T the init script collects them
// with, resolving with an ArrayBuffer. Pure; any thread.
//
// answer_envelope_bytes hands the envelope to GLib as bytes that own their
// text: when the last reference goes, the text of a secret answer is zeroed
// (a revealed Vault note never lingers in a freed buffer of the shell).
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "desktop/platform/shell.h"

namespace quillory::platform::gtk {

// A bytes answer given here (its bytes were not held) rejects the call.
[[nodiscard]] std::string answer_envelope(const Answer& answer);
[[nodiscard]] std::string bytes_envelope(std::string_view token);
[[nodiscard]] GBytes* answer_envelope_bytes(const Answer& answer);

}  // namespace quillory::platform::gtk
