// The bundle read back by libzip: its two entries, the manifest naming the
// bridge and the icon, the same bytes for the same facts.
#include <gtest/gtest.h>
#include <zip.h>

#include "core/json/value/json_value.h"
#include "desktop/mcp/bundle/mcpb_bundle.h"
#include "desktop/mcp/mcp_tools.h"

namespace quillory::desktop {
namespace {

// Unpacks the bundle into a map from entry name to contents. libzip reads straight from the given
// bytes and doesn't free them (the 0), so they must outlive the archive.
std::map<std::string, std::string> entries_of(const SecretBytes& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // ZIP_CHECKCONS adds libzip's stricter consistency checks, so a bundle whose headers disagree
  // fails to open.
  zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
  EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
  std::map<std::string, std::string> out;
  // EXPECT_NE doesn't stop the function; the empty map then fails the caller's count of entries.
  if (archive == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, i, 0, &st);
    // Sized from the entry's unpacked length, so the read below must fill it exactly.
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(archive, i, 0);
    EXPECT_EQ(zip_fread(f, data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    out[st.name] = data;
  }
  zip_close(archive);
  return out;
}

TEST(McpbBundle, HoldsTheManifestNamingTheBridgeAndTheIcon) {
  // The zero byte in the middle shows that the icon is stored by its length and not cut off as a C
  // string would be.
  const std::vector<std::uint8_t> icon = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  const auto manifest = mcpb_manifest({.bridge = "/usr/lib/quillory/quillory-mcp", .version = "1.2.3"});
  const auto bundle = mcpb_bundle(manifest, icon);
  ASSERT_TRUE(bundle);
  const auto entries = entries_of(*bundle);
  // Checked before the at() calls below, which throw when a name is absent.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("icon.png"), std::string(icon.begin(), icon.end()));
  const auto m = nlohmann::json::parse(entries.at("manifest.json"));
  EXPECT_EQ(m["name"], "quillory");
  EXPECT_EQ(m["version"], "1.2.3");
  EXPECT_EQ(m["icon"], "icon.png");
  EXPECT_EQ(m["server"]["type"], "binary");
  EXPECT_EQ(m["server"]["mcp_config"]["command"], "/usr/lib/quillory/quillory-mcp");
  EXPECT_EQ(m["compatibility"]["platforms"], nlohmann::json::array({"linux"}));
  ASSERT_EQ(m["tools"].size(), mcp_tools().size());
  EXPECT_EQ(m["tools"][0]["name"], mcp_tools()[0].name);

  // Only the zipping is repeated, from the same manifest text, so this would catch a clock time or
  // other changing value in the ZIP's headers.
  const auto again = mcpb_bundle(manifest, icon);
  ASSERT_TRUE(again);
  EXPECT_EQ(bundle->view(), again->view()) << "the same facts give the same bytes";
}

}  // namespace
}  // namespace quillory::desktop
