// Turning the rich export's HTML document into a PDF through the shell's
// hidden-window printer (desktop/platform/pdf_printer.h).
//
// At most one render runs at a time (a second is refused at once with
// pdf_busy); each is numbered from 1 and its window labelled "rich-pdf-{n}".
// The document waits in the pending map until the first request of the
// "richpdf" scheme that passes rich_pdf_serve's tests takes it: a GET for
// "richpdf://localhost/{label}", without a query, from the window with that
// label. The PDF must start "%PDF-" and hold at most 134,217,728 bytes and
// arrive within the limit (45 seconds). On every way out the pending entry
// and the window are gone and the permit is free; every buffer that held the
// document or the PDF is zeroed.
//
// Threads: rich_pdf_render awaits from a command's task; the wait itself
// runs on the blocking pool. rich_pdf_serve runs on the shell's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/secret_bytes.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/command_errors.h"
#include "desktop/platform/pdf_printer.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

inline constexpr std::size_t kRichPdfMaxBytes = 134'217'728;
inline constexpr std::string_view kRichPdfScheme = "richpdf";

struct RichPdfState {
  std::shared_ptr<platform::PdfPrinter> printer;  // set once the shell registers it
  std::chrono::milliseconds limit{45'000};
  std::atomic<bool> busy{false};                  // the one permit
  std::atomic<std::uint64_t> counter{1};
  std::mutex pending_mutex;
  std::map<std::string, SecretBytes, std::less<>> pending;
};

// The document URL of a render label.
[[nodiscard]] std::string rich_pdf_url(std::string_view label);

// Removes the label's document and answers it, or none.
[[nodiscard]] std::optional<SecretBytes> rich_pdf_take(RichPdfState& state, std::string_view label);

// The scheme's answer to a request from the window `label`: 200 with the
// document once, else an empty 404; both with the four fixed headers.
[[nodiscard]] platform::SchemeAnswer rich_pdf_serve(RichPdfState& state, std::string_view label,
                                                    const platform::SchemeRequest& request);

// Registers the render state with the shell's printer, made by `make` with
// the serve function (which reaches the state without owning it).
void rich_pdf_manage(AppHandle& handle,
                     const std::function<std::shared_ptr<platform::PdfPrinter>(platform::PdfServe)>& make);

// pdf_vault_unavailable, pdf_busy or pdf_failed, or the PDF.
[[nodiscard]] asio::awaitable<std::expected<SecretBytes, CommandError>> rich_pdf_render(
    Runtime& rt, std::shared_ptr<RichPdfState> state, SecretBytes html, bool include_vault);

}  // namespace quillory::desktop
