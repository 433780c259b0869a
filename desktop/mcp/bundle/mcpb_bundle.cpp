/*
 * Builds the extension bundle in two steps: the manifest text from the given facts and the
 * bridge's own tool table, then a ZIP of that text and the icon. The manifest takes its tools from
 * mcp_tools(), so a tool added there is listed here too. The icon's name in the manifest and in
 * the ZIP is the same constant, which keeps the two in step.
 */
#include "core/json/value/json_value.h"
#include "desktop/mcp/bundle/mcpb_bundle.h"

#include "core/zip/zip_writer.h"
#include "desktop/mcp/mcp_tools.h"

namespace quillory::desktop {

std::string mcpb_manifest(const McpbFacts& facts) {
  using nlohmann::ordered_json;
  ordered_json tools = ordered_json::array();
  for (const McpTool& tool : mcp_tools()) {
    tools.push_back({{"name", tool.name}, {"description", tool.description}});
  }
  // An ordered_json keeps its keys as written here, so the text doesn't vary. A braced list turns
  // into an object only when each element is a pair starting with a string; {"linux"} therefore
  // stays an array.
  const ordered_json manifest = {
      {"manifest_version", "0.2"},
      {"name", "quillory"},
      {"display_name", "Quillory"},
      {"version", facts.version},
      {"description", "Lets Claude read, search and add notes in Quillory, and suggest edits and tags."},
      {"long_description",
       "Claude reaches only the stacks you let it see in Quillory's Settings > General, and only while Quillory "
       "runs and the Claude connection is on. Notes sealed in the Vault are never shown, and values that look "
       "like secrets read as \u2022\u2022\u2022\u2022. Edits and tags are suggestions you accept or dismiss."},
      {"author", {{"name", "Quillory"}}},
      {"icon", kMcpbIconName},
      {"server",
       {{"type", "binary"},
        {"entry_point", facts.bridge},
        {"mcp_config", {{"command", facts.bridge}, {"args", ordered_json::array()}, {"env", ordered_json::object()}}}}},
      {"tools", std::move(tools)},
      {"tools_generated", false},
      {"compatibility", {{"platforms", {"linux"}}}},
  };
  return manifest.dump(2) + "\n";
}

Result<SecretBytes> mcpb_bundle(std::string_view manifest, std::span<const std::uint8_t> icon) {
  ZipWriter zip;
  QUILLORY_TRY(zip.add("manifest.json", manifest));
  QUILLORY_TRY(zip.add(kMcpbIconName, icon));
  return zip.finish();
}

}  // namespace quillory::desktop
