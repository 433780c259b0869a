/*
 * Pins the access table from the outside: its size and order, the verdict for chosen pairs of key
 * and window, and the URL check handed to the opener. The tests share one authority, which is
 * possible because they only call const methods. Several expectations are exact counts, so adding,
 * removing or moving a key in the lists means updating them here too.
 */
#include "desktop/app_context/command_authority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quillory::app_context {
namespace {

const CommandAuthority& authority() {
  // Built on the first call and kept until the program ends, so spans and pointers taken from it
  // stay valid across the tests.
  static const CommandAuthority a;
  return a;
}

TEST(CommandAuthority, ResolvedTableHasItsShape) {
  auto entries = authority().entries();
  // Follows from the two window counts below: 268 keys for main plus 18 for pop, less the 13 that
  // both may call, gives 273.
  EXPECT_EQ(entries.size(), 273u);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const CommandEntry& a, const CommandEntry& b) { return a.key < b.key; }));
  // Equal keys would be neighbours in a sorted table, so finding no equal pair proves that each
  // key has one entry.
  EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end(),
                               [](const CommandEntry& a, const CommandEntry& b) { return a.key == b.key; }),
            entries.end());
  EXPECT_EQ(authority().allow_list("main").size(), 268u);
  EXPECT_EQ(authority().allow_list("pop").size(), 18u);
  std::size_t program = 0;
  for (const auto& e : entries) {
    if (!e.key.starts_with("plugin:")) ++program;
    // An entry without grants would be a key nobody can call; the assertion also protects the
    // indexing that follows.
    ASSERT_FALSE(e.grants.empty());
    if (e.grants.size() == 2) {
      EXPECT_EQ(e.grants[0].window, "main") << e.key;
      EXPECT_EQ(e.grants[1].window, "pop") << e.key;
    }
    for (const auto& g : e.grants) {
      EXPECT_TRUE(g.own_page_only);
      // Checks both directions: the open-URL key must have a scope, and no other key may have one.
      EXPECT_EQ(g.scope.has_value(), e.key == "plugin:opener|open_url") << e.key;
    }
  }
  // Counts keys without the "plugin:" prefix: 158 for main only, 11 shared and 5 for pop only.
  EXPECT_EQ(program, 174u);
}

TEST(CommandAuthority, AdmitsByWindow) {
  struct Case {
    std::string_view key, window;
    bool admitted;
  };
  // Besides ordinary pairs, the cases include a misspelled key, an unlisted window label and an
  // empty label, all refused. The plug-in keys at the end are in no list, which shows that a
  // command stays closed until it is listed.
  const Case cases[] = {
      {"note_create", "pop", false},
      {"search", "pop", false},
      {"plugin:window|start_dragging", "pop", false},
      {"pop_submit", "main", false},
      {"pop_submit", "pop", true},
      {"stack_list", "main", true},
      {"stack_list", "pop", true},
      {"smart_paste", "pop", true},
      {"plugin:event|listen", "main", true},
      {"plugin:event|listen", "pop", true},
      {"plugin:event|emit", "main", true},
      {"plugin:event|emit", "pop", false},
      {"plugin:opener|open_url", "main", true},
      {"plugin:opener|open_url", "pop", false},
      {"app_version", "main", true},
      {"note_craete", "main", false},
      {"note_create", "stack-menu", false},
      {"note_create", "", false},
      {"plugin:clipboard-manager|read_text", "main", false},
      {"plugin:dialog|open", "main", false},
      {"plugin:global-shortcut|register", "main", false},
      {"plugin:log|log", "main", false},
      {"plugin:notification|notify", "main", false},
      {"plugin:window-state|save_window_state", "main", false},
      {"plugin:opener|open_path", "main", false},
  };
  for (const auto& c : cases) {
    auto verdict = authority().admit(c.key, c.window, true);
    EXPECT_EQ(std::holds_alternative<CommandGrant>(verdict), c.admitted) << c.key << " from " << c.window;
    if (!c.admitted) {
      EXPECT_EQ(std::get<std::string>(verdict), "Command " + std::string(c.key) + " not allowed by ACL");
    }
  }
}

// `stack_list` is granted to both windows, so the refusal here can only come from the page flag
// being false. The admission function takes no such flag: it passes true for every call, and its
// caller must already have established that the page is the program's own.
TEST(CommandAuthority, RefusesEveryCallFromAnotherPage) {
  auto verdict = authority().admit("stack_list", "main", false);
  EXPECT_EQ(std::get<std::string>(verdict), "Command stack_list not allowed by ACL");
  auto admission = authority().own_page_admission();
  EXPECT_EQ(admission("stack_list", "main").refusal, std::nullopt);
  // An admitted key without a scope leaves `url_scope` empty, so it must be tested before it is
  // called.
  EXPECT_FALSE(admission("stack_list", "main").url_scope);
  EXPECT_EQ(admission("note_create", "pop").refusal, "Command note_create not allowed by ACL");
}

TEST(CommandAuthority, AdmittedOpenUrlCarriesItsScopeToTheOpener) {
  platform::UrlScope scope;
  {
    // The scope outlives the admission it came from.
    auto admission = authority().own_page_admission();
    auto verdict = admission("plugin:opener|open_url", "main");
    ASSERT_EQ(verdict.refusal, std::nullopt);
    // Moved out of the verdict so that the inner block can destroy the admission and verdict
    // before the scope is used.
    scope = std::move(verdict.url_scope);
  }
  ASSERT_TRUE(scope);
  EXPECT_TRUE(scope("https://example.com/"));
  EXPECT_TRUE(scope("mailto:a@example.com"));
  EXPECT_FALSE(scope("tel:+4930123456"));
}

TEST(CommandAuthority, OpenUrlScopeAdmitsWebAndMailOnly) {
  auto grant = std::get<CommandGrant>(authority().admit("plugin:opener|open_url", "main", true));
  ASSERT_TRUE(grant.scope);
  const CommandScope* scope = authority().scope(*grant.scope);
  ASSERT_NE(scope, nullptr);
  struct Case {
    std::string_view url;
    bool ok;
  };
  // An upper-case scheme passes because it is lowered before matching, while "httpsx" fails
  // because the patterns fix the text up to "://". Line feed, space and backslash are refused even
  // after an allowed scheme.
  const Case cases[] = {
      {"https://example.com/a?b=c", true},  {"http://example.com", true},   {"HTTPS://example.com", true},
      {"mailto:someone@example.com", true}, {"tel:+123456", false},         {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},       {"https://a.com/\nx", false},   {"https://a b", false},
      {"httpsx://a", false},                {"", false},                    {"https:\\\\evil.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope_admits_url(*scope, c.url), c.ok) << c.url;
}

}  // namespace
}  // namespace quillory::app_context
