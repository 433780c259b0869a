// Stored link titles forgotten by URL.
#include "core/link_titles/link_meta_forget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

using notes_test::NotesTest;

// Runs link_meta_delete_urls through store_write with 600 URLs, which it splits into statements of
// 250, 250 and 100, so the count has to add up across slices.
TEST_F(NotesTest, ForgetsEveryListedUrlAcrossStatementSlicesAndCountsThem) {
  std::vector<std::string> urls;
  for (int i = 0; i < 600; ++i) {
    urls.push_back("https://site" + std::to_string(i) + ".example/");
    if (i % 100 != 7) {  // a few listed URLs have no stored title
      exec("INSERT INTO link_meta (url, domain, title, ok, fetched_at) VALUES (?1, 'd', 't', 1, "
           "'2026-01-01T00:00:00.000Z')",
           {urls.back()});
    }
  }
  // This row is not in the list and must survive the delete.
  exec("INSERT INTO link_meta (url, domain, title, ok, fetched_at) VALUES ('https://kept.example/', 'd', 't', 1, "
       "'2026-01-01T00:00:00.000Z')");

  auto deleted = store_write(store(), [&](Connection& c) { return link_meta_delete_urls(c, urls); });
  ASSERT_TRUE(deleted) << deleted.error().display();
  // The URLs for i = 7, 107, 207, 307, 407 and 507 were never stored, so 600 listed URLs remove
  // 594 rows.
  EXPECT_EQ(*deleted, 594u);
  EXPECT_EQ(text("SELECT group_concat(url) FROM link_meta"), "https://kept.example/");

  // An empty list runs no statement and counts zero.
  auto none = store_write(store(), [&](Connection& c) { return link_meta_delete_urls(c, {}); });
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
}

}  // namespace
}  // namespace quillory
