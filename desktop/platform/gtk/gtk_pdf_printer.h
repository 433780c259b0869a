// The PDF printer of the GTK shell: each render gets a GtkOffscreenWindow
// (never shown, never focused) holding a WebKitWebView of a private,
// ephemeral web context on which only the "richpdf" scheme is registered, so
// no other window can reach a document. Requests are answered by the serve
// function with the label of the web view that sent them. Navigation to any
// address but the document's is refused. On the first finished load of the
// document a WebKitPrintOperation prints the page to a PDF file in a private
// folder (g_dir_make_tmp, 0700; the file 0600); the file is read back (at
// most 134,217,728 bytes) and it and the folder are removed whatever the
// outcome.
//
// Threads: render and close from any thread (the work runs on the GTK main
// loop); `done` runs on the main loop.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/platform/pdf_printer.h"

namespace quillory::platform::gtk {

class GtkPdfPrinter final : public PdfPrinter {
 public:
  explicit GtkPdfPrinter(PdfServe serve);
  ~GtkPdfPrinter() override;
  GtkPdfPrinter(const GtkPdfPrinter&) = delete;
  GtkPdfPrinter& operator=(const GtkPdfPrinter&) = delete;

  bool render(const std::string& label, const std::string& url, PdfDone done) override;
  void close(std::string_view label) override;

  // The main loop's state and one render window with its print job
  // (gtk_pdf_printer.cpp).
  struct Shared;
  struct Render;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillory::platform::gtk
