// How this shell names its origins. The page and its policy speak of the
// custom schemes in their http form ("http://theme.localhost"); WebKitGTK
// serves each scheme under its own origin ("theme://localhost"), so the
// policy a document is served with names those instead. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory::platform::gtk {

// The page's own scheme and origin.
inline constexpr std::string_view kPageScheme = "quillory";
inline constexpr std::string_view kPageOrigin = "quillory://localhost";
inline constexpr std::string_view kAttachmentScheme = "attachment";
inline constexpr std::string_view kThemeScheme = "theme";
inline constexpr std::string_view kIpcScheme = "ipc";

// The address of a page path ("index.html", "index.html?w=pop").
[[nodiscard]] std::string page_url(std::string_view path);

// Whether a navigation target stays inside the page's own origin.
[[nodiscard]] bool is_page_url(std::string_view uri);

// Every "http://<name>.localhost" origin of the policy becomes
// "<name>://localhost"; everything else stays as it is, so a policy that was
// already rewritten comes back unchanged.
[[nodiscard]] std::string csp_with_scheme_origins(std::string_view csp);

// The policy source that admits one inline script: "'sha256-<base64>'" of
// the script's exact text.
[[nodiscard]] std::string csp_script_hash(std::string_view script);

}  // namespace quillory::platform::gtk
