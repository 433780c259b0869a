/*
 * Plays one print job: note the window as open, fetch the document, then report a PDF or none
 * according to the mode and the answer's status. The mutex guards the records but is let go around
 * the serve call.
 */
#include "desktop/platform/headless/headless_pdf_printer.h"

#include <thread>

namespace quillory::platform {

std::vector<std::uint8_t> headless_pdf_bytes() {
  // Built on the first call and kept; later calls copy it.
  static const std::string kPdf = [] {
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length 44 >>\nstream\nBT /F1 24 Tf 40 60 Td (Quillory PDF) Tj ET\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
      // The cross-reference table needs each object's byte offset, taken before the object is
      // appended. The first is 9, the length of the header line.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // One more than the objects, as entry 0 is the head of the free list: five objects give 6.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
      std::string n = std::to_string(off);
      // Entries have a fixed width of 20 bytes, so the offset is padded to ten digits: 9 becomes
      // 0000000009.
      out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }();
  return {kPdf.begin(), kPdf.end()};
}

HeadlessPdfPrinter::~HeadlessPdfPrinter() = default;

bool HeadlessPdfPrinter::render(const std::string& label, const std::string& url, PdfDone done) {
  Mode mode;
  {
    std::lock_guard lock(mutex_);
    // Read once, so a set_mode during the serve call does not change this render. With fail_window
    // the label is not recorded and done is never called.
    mode = mode_;
    if (mode == Mode::fail_window) return false;
    open_.insert(label);
  }
  // Called without the lock, so the serve function may use this printer's other methods.
  SchemeAnswer answer = serve_(label, SchemeRequest{"GET", url, std::nullopt});
  {
    std::lock_guard lock(mutex_);
    served_.push_back(answer);
    if (mode == Mode::never_finish) {
      parked_.push_back(std::move(done));
      return true;
    }
  }
  const bool printed = mode == Mode::print && answer.status == 200;
  // The detached thread holds only done and the outcome, not this printer, so the printer may be
  // destroyed before it runs. A status other than 200 reports no PDF even in print mode.
  std::thread([done = std::move(done), printed] {
    done(printed ? std::optional(headless_pdf_bytes()) : std::nullopt);
  }).detach();
  return true;
}

void HeadlessPdfPrinter::close(std::string_view label) {
  std::lock_guard lock(mutex_);
  open_.erase(std::string(label));
}

void HeadlessPdfPrinter::set_mode(Mode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

std::set<std::string> HeadlessPdfPrinter::open_windows() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::vector<SchemeAnswer> HeadlessPdfPrinter::served() const {
  std::lock_guard lock(mutex_);
  return served_;
}

}  // namespace quillory::platform
