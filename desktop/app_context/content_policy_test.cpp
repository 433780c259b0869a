/*
 * Compares whole policy strings, so a change in directive order, spacing or source order fails as
 * surely as a wrong source. The cases cover origin mapping with separate and shared targets, and
 * adding sources to a present or absent directive.
 */
#include "desktop/app_context/content_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillory::app_context {
namespace {

// The shipped policy and mapping are used together, so editing either constant means updating the
// expected text.
TEST(ContentPolicy, MapsSchemeOriginsForTheWebKitShell) {
  EXPECT_EQ(map_policy_origins(kContentSecurityPolicy, kCustomSchemeOrigins),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data: theme://localhost; "
            "img-src 'self' data: blob: attachment://localhost theme://localhost; "
            "connect-src 'self' ipc: ipc://localhost theme://localhost; object-src 'none'; frame-src 'none'");
}

// Three origins map to one target. In img-src two of them meet, attachment and theme, and the
// target must appear once; connect-src does the same with ipc and theme. The bare `ipc:` source
// stays, as it equals no mapping.
TEST(ContentPolicy, MapsAllSchemesOntoOneLoopbackOriginOnce) {
  std::string origin = "http://127.0.0.1:4711";
  const OriginMapping map[] = {{"http://attachment.localhost", origin},
                               {"http://theme.localhost", origin},
                               {"http://ipc.localhost", origin}};
  EXPECT_EQ(map_policy_origins(kContentSecurityPolicy, map),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data: http://127.0.0.1:4711; "
            "img-src 'self' data: blob: http://127.0.0.1:4711; "
            "connect-src 'self' ipc: http://127.0.0.1:4711; object-src 'none'; frame-src 'none'");
  // Only whole sources are mapped.
  EXPECT_EQ(map_policy_origins("img-src http://theme.localhost.evil", map), "img-src http://theme.localhost.evil");
}

TEST(ContentPolicy, AddsSourcesToOneDirective) {
  // The first hash is repeated on purpose: three inputs must add only two sources.
  const std::vector<std::string> hashes = {"'sha256-a'", "'sha256-b'", "'sha256-a'"};
  EXPECT_EQ(add_directive_sources("default-src 'self'; script-src 'self'; object-src 'none'", "script-src", hashes),
            "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; object-src 'none'");
  // Without the directive the default's sources are kept beside the new ones.
  EXPECT_EQ(add_directive_sources("default-src 'self' data:", "style-src", hashes),
            "default-src 'self' data:; style-src 'self' data: 'sha256-a' 'sha256-b'");
}

}  // namespace
}  // namespace quillory::app_context
