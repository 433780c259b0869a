/*
 * Turns an HTML document into PDF bytes through a printer that loads the document from an address
 * made for this one render. rich_pdf_render parks the document under a fresh label, starts the
 * printer and waits on a pool thread. rich_pdf_serve gives the document to the first matching
 * request, and the printer's callback fills the ResultSlot that ends the wait. The busy flag
 * allows one render at a time, and RenderGuard takes back the label, the printer's job and the
 * flag.
 */
#include "desktop/rich_pdf/rich_pdf.h"

#include <condition_variable>
#include <vector>

namespace quillory::desktop {
namespace {

constexpr std::string_view kLabelPrefix = "rich-pdf-";
constexpr std::string_view kPdfFailed = "Quillory could not create this PDF. Please try HTML export.";
// Nothing may be loaded from elsewhere: images and fonts must be data URLs and styles inline, and
// the bare sandbox keeps scripts from running. The document has to carry all it needs.
constexpr std::string_view kPolicy =
    "default-src 'none'; img-src data:; font-src data:; style-src 'unsafe-inline'; base-uri 'none'; form-action "
    "'none'; frame-ancestors 'none'; sandbox";

CommandError pdf_failed() { return command_error_new("pdf_failed", kPdfFailed); }

platform::SchemeAnswer answer(int status, std::vector<std::uint8_t> body) {
  platform::SchemeAnswer out;
  out.status = status;
  out.headers = {{"Content-Type", "text/html; charset=utf-8"},
                 {"Cache-Control", "no-store"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Content-Security-Policy", std::string(kPolicy)}};
  out.body = std::move(body);
  return out;
}

// Where the printer's answer meets the waiting render; whoever comes second
// zeroes what the other left.
struct ResultSlot {
  std::mutex mutex;
  std::condition_variable ready;
  bool arrived = false;
  bool abandoned = false;
  std::optional<std::vector<std::uint8_t>> pdf;

  void deliver(std::optional<std::vector<std::uint8_t>> bytes) {
    std::lock_guard lock(mutex);
    if (arrived || abandoned) {
      // The whole capacity is wiped, not just the size, since a vector may hold older bytes past
      // its end.
      if (bytes) secret_wipe(bytes->data(), bytes->capacity());
      return;
    }
    pdf = std::move(bytes);
    arrived = true;
    ready.notify_all();
  }

  // The PDF when it came in time; afterwards nothing is taken in any more.
  std::optional<std::vector<std::uint8_t>> await(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // The predicate covers a result that came before the wait began, as well as wakeups without
    // one.
    ready.wait_for(lock, limit, [&] { return arrived; });
    // The lock is held from the wakeup to the exchange, so no delivery can slip in between; a
    // later one finds the flag and wipes its bytes.
    abandoned = true;
    return std::exchange(pdf, std::nullopt);
  }
};

// Runs on every way out of a numbered render, the task being dropped included.
class RenderGuard {
 public:
  RenderGuard(std::shared_ptr<RichPdfState> state, std::string label)
      : state_(std::move(state)), label_(std::move(label)) {}
  RenderGuard(const RenderGuard&) = delete;
  RenderGuard& operator=(const RenderGuard&) = delete;
  ~RenderGuard() {
    {
      std::lock_guard lock(state_->pending_mutex);
      state_->pending.erase(label_);  // SecretBytes zeroes itself
    }
    if (state_->printer) state_->printer->close(label_);
    // Cleared last, so the next render cannot start before this one's document and printer job are
    // gone.
    state_->busy.store(false);
  }

 private:
  std::shared_ptr<RichPdfState> state_;
  std::string label_;
};

}  // namespace

std::string rich_pdf_url(std::string_view label) {
  return std::string(kRichPdfScheme) + "://localhost/" + std::string(label);
}

void rich_pdf_manage(AppHandle& handle,
                     const std::function<std::shared_ptr<platform::PdfPrinter>(platform::PdfServe)>& make) {
  auto state = std::make_shared<RichPdfState>();
  // The state owns the printer and the printer may keep this callback, so a shared pointer here
  // could form a cycle that never frees either.
  state->printer = make([weak = std::weak_ptr(state)](std::string_view label, const platform::SchemeRequest& r) {
    const auto s = weak.lock();
    return s ? rich_pdf_serve(*s, label, r) : platform::SchemeAnswer::not_found();
  });
  handle.manage(std::move(state));
}

std::optional<SecretBytes> rich_pdf_take(RichPdfState& state, std::string_view label) {
  std::lock_guard lock(state.pending_mutex);
  auto found = state.pending.find(label);
  if (found == state.pending.end()) return std::nullopt;
  SecretBytes out = std::move(found->second);
  // Found and removed under one lock, so of two requests for the same label only one gets the
  // document.
  state.pending.erase(found);
  return out;
}

platform::SchemeAnswer rich_pdf_serve(RichPdfState& state, std::string_view label,
                                      const platform::SchemeRequest& request) {
  const std::string prefix = std::string(kRichPdfScheme) + "://";
  std::string_view uri = request.uri;
  if (request.method != "GET" || !uri.starts_with(prefix)) return answer(404, {});
  uri.remove_prefix(prefix.size());
  const std::size_t slash = uri.find('/');
  const std::string_view host = uri.substr(0, slash);
  // An address without a slash makes substr return all of it as the host, so the slash is checked
  // before the path is cut off.
  if (host != "localhost" || slash == std::string_view::npos) return answer(404, {});
  const std::string_view rest = uri.substr(slash);
  if (rest.find('?') != std::string_view::npos || rest.find('#') != std::string_view::npos) return answer(404, {});
  // For the label rich-pdf-3 the path must be exactly /rich-pdf-3, so one page cannot fetch
  // another's document.
  if (!label.starts_with(kLabelPrefix) || rest != "/" + std::string(label)) return answer(404, {});
  // Taken only after all checks, so a refused request does not use up the document.
  auto document = rich_pdf_take(state, label);
  if (!document) return answer(404, {});
  return answer(200, std::vector<std::uint8_t>(document->span().begin(), document->span().end()));
}

asio::awaitable<std::expected<SecretBytes, CommandError>> rich_pdf_render(Runtime& rt,
                                                                          std::shared_ptr<RichPdfState> state,
                                                                          SecretBytes html, bool include_vault) {
  using Out = std::expected<SecretBytes, CommandError>;
  if (include_vault) {
    co_return Out(std::unexpected(command_error_new(
        "pdf_vault_unavailable", "PDF export cannot include Vault notes. Use HTML or Markdown for those notes.")));
  }
  if (html.empty() || html.size() > kRichPdfMaxBytes) co_return Out(std::unexpected(pdf_failed()));
  // The exchange tests and claims in one step. The earlier refusals come before it, so they leave
  // the flag of a running render alone.
  if (state->busy.exchange(true)) {
    co_return Out(std::unexpected(
        command_error_new("pdf_busy", "A PDF export is already running. Please wait for it to finish.")));
  }
  const std::uint64_t number = state->counter.fetch_add(1);
  const std::string label = std::string(kLabelPrefix) + std::to_string(number);
  // Made only once the flag is ours, since its destructor clears it; a guard made before the busy
  // check would free another render's claim.
  const RenderGuard guard(state, label);
  {
    std::lock_guard lock(state->pending_mutex);
    // Must be in place before the printer starts, because the page may be requested at once.
    state->pending.insert_or_assign(label, std::move(html));
  }
  // Shared with the callback, so a printer that answers after the timeout still finds a slot to
  // deliver to.
  auto slot = std::make_shared<ResultSlot>();
  auto printer = state->printer;
  if (!printer ||
      !printer->render(label, rich_pdf_url(label), [slot](std::optional<std::vector<std::uint8_t>> pdf) {
        slot->deliver(std::move(pdf));
      })) {
    co_return Out(std::unexpected(pdf_failed()));
  }
  // await blocks its thread, so it runs on the pool while the coroutine is suspended.
  auto wait = run_blocking(rt, [slot, limit = state->limit] { return slot->await(limit); });
  std::optional<std::vector<std::uint8_t>> pdf = co_await std::move(wait);
  // No bytes means either that the time ran out or that the printer delivered none; both give the
  // same error.
  if (!pdf) co_return Out(std::unexpected(pdf_failed()));
  // The length is tested before the first five bytes are read as the PDF signature, so a shorter
  // result is never read past its end.
  const bool valid = pdf->size() <= kRichPdfMaxBytes && pdf->size() >= 5 &&
                     std::string_view(reinterpret_cast<const char*>(pdf->data()), 5) == "%PDF-";
  SecretBytes out{std::span<const std::uint8_t>(valid ? *pdf : std::vector<std::uint8_t>{})};
  secret_wipe(pdf->data(), pdf->capacity());
  if (!valid) co_return Out(std::unexpected(pdf_failed()));
  co_return Out(std::move(out));
}

}  // namespace quillory::desktop
