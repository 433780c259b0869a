// How a shell answers a request for a file of the program's own page origin:
// the request path is resolved against the page store with its fallbacks,
// the file decoded, typed, and a document sent with its content security
// policy extended by the page's script hashes.
//
// `policy` is the policy as this shell names its origins (the description's
// policy passed through `map_policy_origins` where the shell serves the
// custom schemes elsewhere). Pure apart from the nonce source; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/app_context/embedded_assets.h"
#include "desktop/platform/shell.h"

namespace quillory::app_context {

// Placeholders a document may hold where it wants a fresh nonce per serving.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QUILLORY_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUILLORY_STYLE_NONCE__";

// The page file for a request path ("/", "index.html?w=pop", "/assets/x.js").
// The path without query and fragment loses one trailing "/", is
// percent-decoded and loses its leading "/"; empty means "index.html". The
// key is tried as it is, then with ".html", then with "/index.html", and last
// "/index.html" itself. None only for a store without an entry document.
[[nodiscard]] std::optional<platform::PageFile> serve_page_file(const EmbeddedAssets& assets, std::string_view policy,
                                                                std::string_view request_path);

// The same as a PageSource for a shell; refers to `assets`, which must
// outlive it (the page store is static).
[[nodiscard]] platform::PageSource page_source(const EmbeddedAssets& assets, std::string policy);

// The text of the shell's not-found answer.
[[nodiscard]] std::string asset_not_found_text(std::string_view path);

// The content type of a served file: WOFF and WOFF2 fonts by their bytes,
// everything else by the key's extension.
[[nodiscard]] std::string_view page_content_type(std::string_view key, std::span<const std::uint8_t> bytes);

// Replaces each nonce placeholder of `html` by a fresh random nonce and adds
// it to script-src or style-src of `policy`. A document without placeholders
// is left as it is. False (nothing usable) when the random source failed.
[[nodiscard]] bool apply_nonces(std::string& html, std::string& policy);

}  // namespace quillory::app_context
