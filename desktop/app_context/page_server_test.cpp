/*
 * Tests the page store and the way a request goes through it, on a small generated page: hashes
 * recomputed from the decoded files, the policy sent with a document, path fallbacks, content
 * types, damaged streams and nonces. The tests share one read-only store and alter only their own
 * copies, so they do not depend on their order. Most requests go through serve, which fixes the
 * store and the policy; a test that needs another store calls serve_page_file itself.
 */
#include "desktop/app_context/page_server.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <regex>

#include "desktop/app_context/content_policy.h"

// The store generated from the stand-in page under tests/fixtures/page.
namespace quillory::test_page_assets {
const app_context::EmbeddedAssets& embedded_page();
}

namespace quillory::app_context {
namespace {

const EmbeddedAssets& page() { return test_page_assets::embedded_page(); }

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Builds a hash source as a policy spells it, independently of the store's generator. The 32-byte
// digest becomes 44 base64 characters and a closing NUL, which fit in b64; n does not count the
// NUL.
std::string csp_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::optional<platform::PageFile> serve(std::string_view path) {
  return serve_page_file(page(), kContentSecurityPolicy, path);
}

TEST(PageStore, HashesMatchTheFilesTheyCover) {
  std::vector<std::string> expected;
  for (const auto& f : page().files()) {
    if (f.key.ends_with(".js")) expected.push_back(csp_hash(text_of(*page().get(f.key))));
  }
  std::vector<std::string> given(page().script_hashes().begin(), page().script_hashes().end());
  // Both lists are sorted because the store promises no order for its script hashes. Comparing
  // whole vectors then catches a missing, an extra and a repeated hash alike.
  std::sort(expected.begin(), expected.end());
  std::sort(given.begin(), given.end());
  EXPECT_EQ(given, expected);
  // Eight characters of "'sha256-", 44 of base64 and the closing quote make 53.
  for (const auto& h : given) EXPECT_EQ(h.size(), 53u);

  std::string html = text_of(*page().get("/index.html"));
  std::smatch inline_script;
  // The pattern takes only a script tag without attributes, so a module script does not match.
  // [\s\S] also crosses line breaks, and the lazy *? stops at the first closing tag. The hash
  // covers the exact text between the tags, white space included.
  ASSERT_TRUE(std::regex_search(html, inline_script, std::regex("<script>([\\s\\S]*?)</script>")));
  auto doc = page().document_hashes("/index.html");
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0], csp_hash(inline_script[1].str()));
  EXPECT_TRUE(page().document_hashes("/assets/index-Ks3Dw9Qa.css").empty());
}

TEST(PageStore, EntryDocumentCarriesTheExtendedPolicy) {
  auto root = serve("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->content_type, "text/html");
  std::string html = text_of(root->bytes);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  // script-src: 'self', every module script, the one inline script.
  std::smatch script_src;
  ASSERT_TRUE(std::regex_search(root->csp, script_src, std::regex("script-src ([^;]*)")));
  std::string sources = script_src[1].str();
  EXPECT_TRUE(sources.starts_with("'self' "));
  // Each source here is wrapped in two quotes, so half the quote count is the number of sources,
  // less one for 'self'. With 'self' and two hashes that is 6 / 2 - 1 = 2.
  auto hashes = std::count(sources.begin(), sources.end(), '\'') / 2 - 1;
  EXPECT_EQ(static_cast<std::size_t>(hashes), page().script_hashes().size() + 1);
  for (auto h : page().script_hashes()) EXPECT_NE(sources.find(h), std::string::npos);
  EXPECT_NE(sources.find(page().document_hashes("/index.html")[0]), std::string::npos);
  // Everything but script-src stays as given.
  EXPECT_NE(root->csp.find("style-src 'self' 'unsafe-inline'; font-src"), std::string::npos);

  // Each path reaches the entry document by its own route: a cut query or fragment, an empty name,
  // the last fallback, or an escape ("%69" is "i"). Equal bytes and policies also need a page
  // without nonce placeholders, since those would differ on each serving.
  for (std::string_view path : {"/index.html", "index.html?w=pop", "", "/index.html#top", "/settings",
                                "/settings/", "/assets/missing.js", "/%69ndex.html"}) {
    auto same = serve(path);
    ASSERT_TRUE(same) << path;
    EXPECT_EQ(same->bytes, root->bytes) << path;
    EXPECT_EQ(same->csp, root->csp) << path;
  }
}

TEST(PageStore, AssetsAreTypedAndCarryNoPolicy) {
  struct Case {
    std::string_view path, type;
  };
  // The second case finds its key only if "%2D" is decoded and the query dropped. The font cases
  // show the signature winning, as the extension table would answer font/woff2 and font/woff.
  const Case cases[] = {
      {"/assets/index-Fx7Pq2Lm.js", "text/javascript"},
      {"/assets/index%2DFx7Pq2Lm.js?v=1", "text/javascript"},
      {"/assets/index-Ks3Dw9Qa.css", "text/css"},
      {"/assets/inter-latin-400-Qm8Rt2Vx.woff2", "application/font-woff"},
      {"/assets/inter-latin-400-Lp5Zc7Nb.woff", "application/font-woff"},
  };
  for (const auto& c : cases) {
    auto file = serve(c.path);
    ASSERT_TRUE(file) << c.path;
    EXPECT_EQ(file->content_type, c.type) << c.path;
    EXPECT_TRUE(file->csp.empty()) << c.path;
  }
  EXPECT_EQ(text_of(serve("/assets/version-Hb4Tz8Wc.js")->bytes),
            "export const versionLine = (label, version) => `${label} window, version ${version}`;\n");
}

TEST(PageStore, StoreWithoutEntryDocumentServesNothingItLacks) {
  auto files = page().files();
  // The copied entries still point at the shared streams. copy_if keeps their order, so the list
  // stays sorted by key as the store requires, and the vector must outlive bare, which holds only
  // a span of it.
  std::vector<AssetFile> without_index;
  std::copy_if(files.begin(), files.end(), std::back_inserter(without_index),
               [](const AssetFile& f) { return f.key != "/index.html"; });
  EmbeddedAssets bare(without_index, {}, {});
  // With "/index.html" gone the last candidate fails too, so a path that matches nothing gets none
  // instead of the entry document.
  EXPECT_FALSE(serve_page_file(bare, kContentSecurityPolicy, "/"));
  EXPECT_FALSE(serve_page_file(bare, kContentSecurityPolicy, "/settings"));
  EXPECT_TRUE(serve_page_file(bare, kContentSecurityPolicy, "/assets/index-Ks3Dw9Qa.css"));
  EXPECT_EQ(asset_not_found_text("/settings"), "asset not found: /settings");
}

TEST(PageStore, DamagedStreamsDoNotDecode) {
  const AssetFile* css = page().find("/assets/index-Ks3Dw9Qa.css");
  ASSERT_NE(css, nullptr);
  std::vector<std::uint8_t> stream(css->data, css->data + css->size);
  EXPECT_TRUE(brotli_decode(stream));
  EXPECT_FALSE(brotli_decode(std::span(stream).first(stream.size() - 1)));  // truncated
  // A complete stream followed by one more byte must fail as well: the input has to be exactly one
  // stream.
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decode(trailing));
  EXPECT_FALSE(brotli_decode(std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}));
}

TEST(PageStore, NoncePlaceholdersGetFreshNonces) {
  std::string html =
      "<script nonce=\"__QUILLORY_SCRIPT_NONCE__\">a</script><script nonce=\"__QUILLORY_SCRIPT_NONCE__\">b</script>"
      "<style nonce=\"__QUILLORY_STYLE_NONCE__\"></style>";
  std::string policy = "script-src 'self'; style-src 'self'";
  ASSERT_TRUE(apply_nonces(html, policy));
  EXPECT_EQ(html.find("__QUILLORY"), std::string::npos);
  std::vector<std::string> nonces;
  // A nonce is 16 random bytes, hence exactly 32 hex digits between the quotes.
  const std::regex nonce_attribute("nonce=\"([0-9a-f]{32})\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), nonce_attribute);
       it != std::sregex_iterator(); ++it) {
    nonces.push_back((*it)[1].str());
  }
  ASSERT_EQ(nonces.size(), 3u);
  // Two placeholders of the same kind get separate nonces, so one value is not shared across the
  // document.
  EXPECT_NE(nonces[0], nonces[1]);
  // The nonces follow the existing sources in document order, and the style nonce goes to
  // style-src alone.
  EXPECT_EQ(policy, "script-src 'self' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[1] + "'; style-src 'self' 'nonce-" +
                        nonces[2] + "'");

  std::string plain = "<p>no placeholders</p>";
  std::string untouched = "script-src 'self'";
  ASSERT_TRUE(apply_nonces(plain, untouched));
  EXPECT_EQ(untouched, "script-src 'self'");
}

}  // namespace
}  // namespace quillory::app_context
