// The one JSON envelope every call from a page is answered with:
// {"ok":true,"value":V} or {"ok":false,"error":E}, where E is the command's
// error object or the rejection text as a JSON string. The init script turns
// it into resolve(V) / reject(E). Pure; any thread.
//
// answer_envelope_bytes hands the envelope to GLib as bytes that own their
// text: when the last reference goes, the text of a secret answer is zeroed
// (a revealed Vault note never lingers in a freed buffer of the shell).
#pragma once

#include <glib.h>

#include <string>

#include "desktop/platform/shell.h"

namespace quillory::platform::gtk {

[[nodiscard]] std::string answer_envelope(const Answer& answer);
[[nodiscard]] GBytes* answer_envelope_bytes(const Answer& answer);

}  // namespace quillory::platform::gtk
