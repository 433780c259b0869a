// The body of a scheme answer handed to WebKit without a copy: WebKit reads
// it from the GBytes as long as it wants, and when the last reference goes
// the bytes are zeroed before their memory is released (a document printed
// to PDF may hold sealed notes' text).
//
//   GBytes* bytes = wiping_bytes_take(answer.body);   // answer.body is empty now
//   ...
//   g_bytes_unref(bytes);                              // zeroed, then freed
//
// Threads: any; the GBytes may be released on any thread.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

namespace quillory::platform::gtk {

// Takes the bytes out of `body`; the answer holds one reference.
[[nodiscard]] GBytes* wiping_bytes_take(std::vector<std::uint8_t>& body);

}  // namespace quillory::platform::gtk
