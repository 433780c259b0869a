// Printing a document to PDF in a hidden web view, as the PDF export needs it.
//
// The shell builds a window that is never shown and never takes the focus,
// whose web view loads the one document URL it is given and may navigate
// nowhere else. Its requests to the "richpdf" scheme are answered by the
// serve function the printer was made with, told the label of the window
// that asked (from the web view, never from the URL). On the first finished
// load of exactly that URL the page is printed and `done` receives the PDF's
// bytes, or none when anything failed; a later load prints nothing.
// platform/gtk prints with WebKitGTK; platform/headless answers a fixed small
// PDF.
//
// Threads: render and close from any thread; `done` runs on the shell's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/platform/scheme_answer.h"

namespace quillory::platform {

using PdfServe = std::function<SchemeAnswer(std::string_view label, const SchemeRequest& request)>;
using PdfDone = std::function<void(std::optional<std::vector<std::uint8_t>> pdf)>;

class PdfPrinter {
 public:
  virtual ~PdfPrinter() = default;
  // Builds the hidden window `label` and loads `url`; false (and `done` is
  // never called) when the window cannot be built.
  virtual bool render(const std::string& label, const std::string& url, PdfDone done) = 0;
  // Closes the window if it still exists; failures are ignored.
  virtual void close(std::string_view label) = 0;
};

}  // namespace quillory::platform
