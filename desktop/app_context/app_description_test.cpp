/*
 * Checks the description that `build_app_description` makes, using an asset store without entries
 * so that no page content is needed. One test covers identity, version, policy and build values,
 * the other the window list.
 */
#include "desktop/app_context/app_description.h"

#include <gtest/gtest.h>

#include "desktop/app_context/embedded_assets.h"

namespace quillory::app_context {
namespace {

// Lives at namespace scope because the description keeps the store's address, not a copy, as the
// `page_store` check shows. A store passed in must therefore outlive the description.
const EmbeddedAssets kNoPage{{}, {}, {}};

TEST(AppDescription, IdentityVersionAndPolicy) {
  auto d = build_app_description(kNoPage);
  EXPECT_EQ(d.product_name, "Quillory");
  EXPECT_EQ(d.identifier, "com.tallowmere.quillory");
  EXPECT_EQ(d.version.major, 0u);
  EXPECT_EQ(d.version.minor, 1u);
  EXPECT_EQ(d.version.patch, 0u);
  EXPECT_EQ(d.version.text(), "0.1.0");
  EXPECT_EQ(d.csp.size(), 302u);
  EXPECT_TRUE(d.csp.starts_with("default-src 'self';"));
  EXPECT_TRUE(d.csp.ends_with("frame-src 'none'"));
  EXPECT_EQ(d.build.dev_url_host, "localhost");
  EXPECT_EQ(d.build.dev_url_port, 1420);
  EXPECT_EQ(d.default_window_icon.size(), 4096u);
  EXPECT_TRUE(d.plugin_settings.empty());
  EXPECT_EQ(d.page_store, &kNoPage);
}

TEST(AppDescription, OnlyTheMainWindowIsDescribed) {
  auto d = build_app_description(kNoPage);
  // Stops the test here if the count differs; the null check below likewise guards the later
  // dereferences of `main`.
  ASSERT_EQ(d.windows.size(), 1u);
  const WindowDescription* main = d.find_window("main");
  ASSERT_NE(main, nullptr);
  // A label without a description yields null, so callers have to test the pointer.
  EXPECT_EQ(d.find_window("pop"), nullptr);
  EXPECT_EQ(main->page, "index.html");
  EXPECT_EQ(main->title, "Quillory");
  EXPECT_EQ(main->inner_size.width, 1180);
  EXPECT_EQ(main->inner_size.height, 760);
  EXPECT_EQ(main->min_inner_size.width, 900);
  EXPECT_EQ(main->min_inner_size.height, 600);
  EXPECT_FALSE(main->decorations);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->create_at_start);
  EXPECT_FALSE(main->zoom_hotkeys);
  EXPECT_FALSE(main->incognito);
}

}  // namespace
}  // namespace quillory::app_context
