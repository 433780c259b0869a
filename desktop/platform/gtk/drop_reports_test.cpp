/*
 * Feeds uri_list_paths one mixed list and checks that comment, blank, remote and non-file lines
 * drop out while local file URIs keep their order.
 */
#include "desktop/platform/gtk/drop_reports.h"

#include <gtest/gtest.h>

namespace quillory::platform::gtk {
namespace {

TEST(DropReportPaths, KeepOnlyLocalFilesAsDecodedPaths) {
  // %20 decodes to a space and %C3%A9 to é, but a lone %FF is not valid UTF-8.
  const std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/ann/a%20b.png\r\n"
      "file://localhost/home/ann/c.txt\r\n"
      "file://server/share/d.png\r\n"
      "https://example.com/e.png\r\n"
      "file:///home/ann/%FF.png\r\n"
      "\r\n"
      "file:///home/ann/caf%C3%A9.png";
  EXPECT_EQ(uri_list_paths(list), (std::vector<std::string>{"/home/ann/a b.png", "/home/ann/c.txt", "/home/ann/café.png"}));
  EXPECT_TRUE(uri_list_paths("").empty());
}

}  // namespace
}  // namespace quillory::platform::gtk
