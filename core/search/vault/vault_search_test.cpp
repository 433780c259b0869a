// Searching sealed bodies: the html scan, and the search over a real store
// with its tag filter, key ring and limit.
#include "core/search/vault/vault_search.h"

#include <gtest/gtest.h>

#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using vault_test::VaultTest;

TEST(VaultSearchScan, TextRunsOnly) {
  struct Case {
    const char* html;
    const char* needle;
    bool found;
  };
  const Case cases[] = {
      {"<p>Hello World</p>", "hello world", true},
      {"<p>Hello  World</p>", "hello world", false},
      {"<p>Hello<br>World</p>", "hello world", false},
      {"<p>Tom &amp; Jerry</p>", "tom & jerry", false},
      {"<p>Tom & Jerry</p>", "tom & jerry", true},  // not an entity: ordinary text
      {"<p>a &toolongentity; b</p>", "toolongentity", true},
      {"<!-- hello --><p>x</p>", "hello", false},
      {"<!-- open comment hello", "hello", false},
      {"<p>x</p><!-- a -->hello", "hello", true},
      {"<a title=\"hello\">x</a>", "hello", false},
      {"<p>ÉCOLE</p>", "école", false},  // only A-Z fold
      {"<p>ÉCOLE</p>", "École", true},
      {"<p>hel", "hello", false},
      {"<p>x</p>", "", false},
      {"<p>xXzqxZQXJ</p>", "zqxj", true},  // the first byte in either case, tried in order
      {"<p>aaaab</p>", "aab", true},
      {"<p>zq</p><p>xj</p>", "zqxj", false},
      {"<p>ab&c;d</p>", "b&c", false},  // an entity ends the run
      {"<p>ab&c d</p>", "b&c d", true},
  };
  for (const Case& c : cases) EXPECT_EQ(vault_search_html_contains(c.html, c.needle), c.found) << c.html;
}

class VaultSearchTest : public VaultTest {
 protected:
  std::vector<std::string> find(const std::string& text, std::uint32_t limit = 0) {
    auto r = store_search_vault(store(), *session_, SearchQuery{text, limit});
    EXPECT_TRUE(r) << r.error().display();
    std::vector<std::string> ids;
    if (r) {
      for (const SearchHit& h : *r) {
        EXPECT_TRUE(h.vaulted);
        EXPECT_TRUE(h.snippet.empty());
        ids.push_back(h.note_id);
      }
    }
    return ids;
  }
};

TEST_F(VaultSearchTest, FindsSealedTextUnderEveryKnownKey) {
  const Note old_key = seal("<p>router admin pass</p>", "Router");
  retire_current_key();
  const Note current = seal("<p>Router admin PIN</p>", "Router 2");
  const Note lost = seal("<p>router admin lost</p>", "Lost");
  exec("UPDATE vault_entries SET key_id = ?1 WHERE note_id = ?2", {std::string(32, 'e'), lost.id});
  (void)create("<p>router admin plain</p>");

  EXPECT_EQ(find("router admin"), (std::vector<std::string>{current.id, old_key.id}));
  EXPECT_TRUE(find("#nosuchtag router").empty());
  EXPECT_TRUE(find("").empty());

  vault_session_forget_key(*session_);
  EXPECT_EQ(store_search_vault(store(), *session_, SearchQuery{"router", 0}).error().code(),
            ErrorCode::vault_locked);
}

TEST_F(VaultSearchTest, LimitKeepsTheNewest) {
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) ids.push_back(seal("<p>match " + std::to_string(i) + "</p>").id);
  auto hits = find("match");
  // Newest first; notes made within one millisecond fall back to the id.
  EXPECT_EQ(hits, std::vector<std::string>(ids.rbegin(), ids.rbegin() + 50));
  EXPECT_EQ(find("match", 3).size(), 3u);
}

}  // namespace
}  // namespace quillory
