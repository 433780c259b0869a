// The Claude Desktop extension bundle "quillory.mcpb": a ZIP holding
// manifest.json and icon.png. The manifest names the bridge program by its
// absolute path (the bundle carries no program of its own: it points Claude
// Desktop at the quillory-mcp installed beside the program) and lists the
// bridge's tools. The same facts give the same bytes.
//
//   auto zip = mcpb_bundle(mcpb_manifest({.bridge = "/usr/lib/quillory/quillory-mcp", .version = "0.1.0"}), icon);
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"

namespace quillory::desktop {

struct McpbFacts {
  std::string bridge;   // the bridge's absolute path, as Claude Desktop will start it
  std::string version;  // the program's version
};

inline constexpr std::string_view kMcpbIconName = "icon.png";

// manifest.json: the extension's name, version, description, icon, the
// server (a binary started as `bridge`, on Linux) and the ten tools.
[[nodiscard]] std::string mcpb_manifest(const McpbFacts& facts);

// The bundle's bytes: manifest.json, then the icon.
[[nodiscard]] Result<SecretBytes> mcpb_bundle(std::string_view manifest, std::span<const std::uint8_t> icon);

}  // namespace quillory::desktop
