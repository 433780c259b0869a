/*
 * Pins down who may fetch a pending document and what a render leaves behind when it fails. The
 * first test plants a document straight in the pending map and calls the serve function without a
 * printer or runtime. The second drives whole renders through a real Runtime, sharing one state
 * across its calls, so their order matters.
 */
#include "desktop/rich_pdf/rich_pdf.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <future>
#include <string>

namespace quillory::desktop {
namespace {

platform::SchemeRequest get(std::string uri, std::string method = "GET") { return {std::move(method), std::move(uri), std::nullopt}; }

void put(RichPdfState& state, const std::string& label, std::string_view html) {
  state.pending.insert_or_assign(label, SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size())));
}

TEST(RichPdfServe, OnlyItsOwnWindowGetsTheDocumentOnce) {
  RichPdfState state;
  put(state, "rich-pdf-1", "<p>doc</p>");
  struct Refused {
    const char* why;
    std::string label;
    platform::SchemeRequest request;
  };
  // Each row departs from the good request in one respect; even a bare "?" with nothing after it
  // counts as a query.
  const Refused refused[] = {
      {"post", "rich-pdf-1", get("richpdf://localhost/rich-pdf-1", "POST")},
      {"another host", "rich-pdf-1", get("richpdf://example.com/rich-pdf-1")},
      {"empty query", "rich-pdf-1", get("richpdf://localhost/rich-pdf-1?")},
      {"query", "rich-pdf-1", get("richpdf://localhost/rich-pdf-1?a=b")},
      {"another window", "main", get("richpdf://localhost/rich-pdf-1")},
      {"another render's window", "rich-pdf-2", get("richpdf://localhost/rich-pdf-1")},
      {"another scheme", "rich-pdf-1", get("attachment://localhost/rich-pdf-1")},
      {"longer path", "rich-pdf-1", get("richpdf://localhost/rich-pdf-1/x")},
  };
  for (const auto& r : refused) {
    const auto a = rich_pdf_serve(state, r.label, r.request);
    EXPECT_EQ(a.status, 404) << r.why;
    EXPECT_TRUE(a.body.empty()) << r.why;
    // Only the policy's length is compared, so an edit that changes it must change 146 too; a
    // missing header counts as 0 and fails.
    EXPECT_EQ(a.header("Content-Security-Policy").value_or("").size(), 146u) << r.why;
  }
  // A 200 here also proves that none of the refusals above used up the document.
  const auto served = rich_pdf_serve(state, "rich-pdf-1", get(rich_pdf_url("rich-pdf-1")));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(std::string(served.body.begin(), served.body.end()), "<p>doc</p>");
  EXPECT_EQ(served.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(served.header("Cache-Control"), "no-store");
  EXPECT_EQ(served.header("X-Content-Type-Options"), "nosniff");
  EXPECT_TRUE(state.pending.empty());
  EXPECT_EQ(rich_pdf_serve(state, "rich-pdf-1", get(rich_pdf_url("rich-pdf-1"))).status, 404);
}

TEST(RichPdfRender, RefusalsBeforeTheWindowTakeNoNumber) {
  Runtime rt{1, 1};
  auto state = std::make_shared<RichPdfState>();
  // Blocks the calling thread until the coroutine delivers its result, so it must not be called on
  // the runtime's single async thread.
  auto run = [&](SecretBytes html, bool vault) {
    std::promise<std::expected<SecretBytes, CommandError>> done;
    asio::co_spawn(rt.io(), [&]() -> asio::awaitable<void> {
      auto r = rich_pdf_render(rt, state, std::move(html), vault);
      done.set_value(co_await std::move(r));
    }, asio::detached);
    return done.get_future().get();
  };
  const std::string_view doc = "<p>x</p>";
  const auto bytes = [&] { return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size())); };
  EXPECT_EQ(run(bytes(), true).error().code, "pdf_vault_unavailable");
  EXPECT_EQ(run(SecretBytes(), false).error().code, "pdf_failed");
  // Taking the permit by hand imitates a render in progress; unless given back, it would turn the
  // last render into pdf_busy too.
  state->busy = true;
  EXPECT_EQ(run(bytes(), false).error().code, "pdf_busy");
  state->busy = false;
  EXPECT_EQ(state->counter.load(), 1u);
  // No printer registered: the render is numbered, fails and cleans up.
  EXPECT_EQ(run(bytes(), false).error().code, "pdf_failed");
  // The counter holds the next number: the render took 1 and left 2.
  EXPECT_EQ(state->counter.load(), 2u);
  EXPECT_TRUE(state->pending.empty());
  EXPECT_FALSE(state->busy.load());
  // rt is declared first and so destroyed last; stopping here joins its threads before the other
  // locals go.
  rt.stop();
}

}  // namespace
}  // namespace quillory::desktop
