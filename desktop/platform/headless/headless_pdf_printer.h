// A PDF printer for tests and the test host: render fetches the document
// once through the serve function, as the window's web view would, and
// answers a fixed small one-page PDF from a thread of its own. Scripted to
// fail the build of the window, to answer no PDF, or never to finish (for
// the time limit). Thread-safe.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "desktop/platform/pdf_printer.h"

namespace quillory::platform {

// The bytes every headless render answers: a valid one-page PDF that shows
// "Quillory PDF".
[[nodiscard]] std::vector<std::uint8_t> headless_pdf_bytes();

class HeadlessPdfPrinter final : public PdfPrinter {
 public:
  enum class Mode : std::uint8_t { print, fail_window, fail_print, never_finish };

  explicit HeadlessPdfPrinter(PdfServe serve) : serve_(std::move(serve)) {}
  ~HeadlessPdfPrinter() override;

  bool render(const std::string& label, const std::string& url, PdfDone done) override;
  void close(std::string_view label) override;

  void set_mode(Mode mode);
  // The labels of windows rendered and not yet closed.
  [[nodiscard]] std::set<std::string> open_windows() const;
  // What each render's first request was answered: status and body.
  [[nodiscard]] std::vector<SchemeAnswer> served() const;

 private:
  PdfServe serve_;
  mutable std::mutex mutex_;
  Mode mode_ = Mode::print;
  std::set<std::string> open_;
  std::vector<SchemeAnswer> served_;
  std::vector<PdfDone> parked_;  // never_finish: held until the printer goes
};

}  // namespace quillory::platform
