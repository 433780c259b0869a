/*
 * Builds and compares page addresses from the one kPageOrigin constant, and prepares the two parts
 * of a content policy that depend on this shell: its origins and its inline script hashes.
 */
#include "desktop/platform/gtk/scheme_origins.h"

#include <glib.h>

#include "core/crypto/sha256.h"
#include "desktop/app_context/content_policy.h"

namespace quillory::platform::gtk {

std::string page_url(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string url(kPageOrigin);
  url += '/';
  url += path;
  return url;
}

bool is_page_url(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri.starts_with(prefix) || uri == kPageOrigin;
}

std::string csp_with_scheme_origins(std::string_view csp) {
  return app_context::map_policy_origins(csp, app_context::kCustomSchemeOrigins);
}

std::string csp_script_hash(std::string_view script) {
  const auto digest = sha256_digest(script);
  gchar* b64 = g_base64_encode(digest.data(), digest.size());
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

}  // namespace quillory::platform::gtk
