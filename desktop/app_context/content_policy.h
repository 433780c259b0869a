// The page's content security policy and the two ways a shell reshapes it
// when it serves a document.
//
// `kContentSecurityPolicy` names the custom schemes in their plain http form
// (`http://attachment.localhost` ...). A shell that serves those schemes under
// other origins rewrites the text with `map_policy_origins` (the WebKitGTK
// shell with `kCustomSchemeOrigins`, the test host with its own loopback
// origin); `add_script_sources` and `add_style_sources` add the sources a
// served document needs (its script hashes, its nonces). All functions are
// pure and safe from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillory::app_context {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data: http://theme.localhost; "
    "img-src 'self' data: blob: http://attachment.localhost http://theme.localhost; "
    "connect-src 'self' ipc: http://ipc.localhost http://theme.localhost; "
    "object-src 'none'; frame-src 'none'";

// One source expression replaced by another wherever it stands as a whole
// source of a directive.
struct OriginMapping {
  std::string_view from;
  std::string_view to;
};

// Where the WebKitGTK shell serves the custom schemes: their own scheme
// origins (`attachment://localhost` ...).
inline constexpr OriginMapping kCustomSchemeOrigins[] = {
    {"http://attachment.localhost", "attachment://localhost"},
    {"http://theme.localhost", "theme://localhost"},
    {"http://ipc.localhost", "ipc://localhost"},
};

// Replaces every whole source equal to a mapping's `from` by its `to`; a
// source that a directive then lists twice is kept once. Directive names,
// keywords and other sources are left as they are.
[[nodiscard]] std::string map_policy_origins(std::string_view policy, std::span<const OriginMapping> mappings);

// Appends `sources` to the named directive (`script-src`, `style-src`), after
// the sources it already has. A policy without that directive gets one made
// of the default-src sources followed by `sources`, so nothing the default
// allowed is lost.
[[nodiscard]] std::string add_directive_sources(std::string_view policy, std::string_view directive,
                                                std::span<const std::string> sources);

}  // namespace quillory::app_context
