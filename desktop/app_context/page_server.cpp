/*
 * Resolves a request path to a page file: the path is normalised, up to four keys are tried in
 * order, and the first one in the store is decoded and typed. Only a key ending in ".html" goes on
 * to get a policy, first with the script hashes and then with the nonces, so that policy is built
 * anew on each request. Nothing is kept between calls; page_source only binds the store and a
 * policy to the lookup.
 */
#include "desktop/app_context/page_server.h"

#include <cstring>
#include <vector>

#include "desktop/app_context/content_policy.h"
#include "desktop/app_context/percent_decode.h"
#include "desktop/app_context/random_text.h"

namespace quillory::app_context {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a suffix
  // longer than the text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Replaces every placeholder by its own nonce; answers the sources to add,
// or none when the random source failed.
std::optional<std::vector<std::string>> replace_placeholders(std::string& html, std::string_view placeholder) {
  std::vector<std::string> sources;
  // The search resumes behind the inserted nonce, so replaced text is not scanned again and each
  // placeholder is handled once.
  for (std::size_t at = html.find(placeholder); at != std::string::npos; at = html.find(placeholder, at)) {
    auto nonce = random_hex(16);
    // Earlier placeholders may already be replaced here, so a caller that gets none must drop the
    // html.
    if (!nonce) return std::nullopt;
    html.replace(at, placeholder.size(), *nonce);
    at += nonce->size();
    sources.push_back("'nonce-" + *nonce + "'");
  }
  return sources;
}

}  // namespace

std::string asset_not_found_text(std::string_view path) { return "asset not found: " + std::string(path); }

std::string_view page_content_type(std::string_view key, std::span<const std::uint8_t> bytes) {
  // The signature is tested before the extension, so a ".woff2" key with "wOF2" bytes gets
  // application/font-woff, not the table's font/woff2. The size test keeps memcmp inside a file
  // shorter than four bytes.
  if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "wOFF", 4) == 0 || std::memcmp(bytes.data(), "wOF2", 4) == 0)) {
    return "application/font-woff";
  }
  struct ByExtension {
    std::string_view ext, type;
  };
  static constexpr ByExtension kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".webp", "image/webp"},     {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},      {".woff", "font/woff"},      {".txt", "text/plain"},
  };
  for (const auto& t : kTypes) {
    if (ends_with(key, t.ext)) return t.type;
  }
  return "application/octet-stream";
}

bool apply_nonces(std::string& html, std::string& policy) {
  auto scripts = replace_placeholders(html, kScriptNoncePlaceholder);
  auto styles = replace_placeholders(html, kStyleNoncePlaceholder);
  // The policy changes only after both replacements succeeded; on false it is as given, though the
  // html may be half replaced.
  if (!scripts || !styles) return false;
  if (!scripts->empty()) policy = add_directive_sources(policy, "script-src", *scripts);
  if (!styles->empty()) policy = add_directive_sources(policy, "style-src", *styles);
  return true;
}

std::optional<platform::PageFile> serve_page_file(const EmbeddedAssets& assets, std::string_view policy,
                                                  std::string_view request_path) {
  // The cut comes before decoding, so an escaped "%3F" stays part of the name: "/a%3Fb?x" becomes
  // "/a%3Fb" and then "a?b".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // A broken escape names no file; the text as sent then goes to the fallbacks.
  std::string name = percent_decode(path).value_or(std::string(path));
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";

  // For "/settings/" the name is "settings", which gives "/settings", "/settings.html",
  // "/settings/index.html" and "/index.html".
  const std::string candidates[] = {"/" + name, "/" + name + ".html", "/" + name + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    // get answers none both for an absent key and for a damaged stream; asking find first lets
    // only the absent key move on to the next candidate.
    if (assets.find(key) == nullptr) continue;
    auto bytes = assets.get(key);
    if (!bytes) return std::nullopt;  // a damaged stream: nothing to serve
    platform::PageFile file;
    file.content_type = std::string(page_content_type(key, *bytes));
    if (ends_with(key, ".html")) {
      std::vector<std::string> hashes(assets.script_hashes().begin(), assets.script_hashes().end());
      for (auto h : assets.document_hashes(key)) hashes.emplace_back(h);
      file.csp = add_directive_sources(policy, "script-src", hashes);
      std::string html(bytes->begin(), bytes->end());
      // Without a random source a document that asks for nonces is not served.
      if (!apply_nonces(html, file.csp)) return std::nullopt;
      file.bytes.assign(html.begin(), html.end());
    } else {
      file.bytes = std::move(*bytes);
    }
    return file;
  }
  return std::nullopt;
}

platform::PageSource page_source(const EmbeddedAssets& assets, std::string policy) {
  return [&assets, policy = std::move(policy)](std::string_view request_path) {
    return serve_page_file(assets, policy, request_path);
  };
}

}  // namespace quillory::app_context
