// Searching sealed bodies: the html scan (against a plain model of its rules),
// and the search over a real store with its tag filter, key ring, limit and
// helper threads.
#include "core/search/vault/vault_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "core/search/vault/vault_body_opener.h"
#include "core/search/vault/vault_html_scan.h"
#include "core/search/vault/vault_search_pool.h"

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

// The scan's rules written out plainly: walk tags, comments, entities and
// text runs from the start, and look for the needle inside each run.
bool model_contains(std::string_view html, std::string_view needle) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const auto entity = [&](std::size_t at) -> std::size_t {
    std::size_t i = at + 1;
    while (i < html.size() && i - at - 1 < 10 && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '#')) ++i;
    return i > at + 1 && i < html.size() && html[i] == ';' ? i - at + 1 : 0;
  };
  if (needle.empty()) return false;
  std::size_t at = 0;
  while (at < html.size()) {
    if (html.substr(at, 4) == "<!--") {
      const std::size_t end = html.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
    } else if (html[at] == '<') {
      at = std::min(html.find('>', at + 1), html.size() - 1) + 1;
    } else if (html[at] == '&' && entity(at) > 0) {
      at += entity(at);
    } else {
      std::size_t end = at + 1;
      while (end < html.size() && html[end] != '<' && !(html[end] == '&' && entity(end) > 0)) ++end;
      std::string run(html.substr(at, end - at));
      for (char& c : run) c = fold(c);
      if (run.find(needle) != std::string::npos) return true;
      at = end;
    }
  }
  return false;
}

TEST(VaultSearchScan, AgreesWithThePlainRulesOnRandomHtml) {
  // A small alphabet dense in markup, long enough to cross the scan's blocks.
  const std::string alphabet = "<>!-&;#aAbB ";
  std::mt19937 rng(1919);
  for (int round = 0; round < 20000; ++round) {
    std::string html(rng() % 90, ' ');
    for (char& c : html) c = alphabet[rng() % alphabet.size()];
    std::string needle(1 + rng() % 4, ' ');
    for (char& c : needle) c = "ab &;-"[rng() % 6];
    ASSERT_EQ(vault_search_html_contains(html, needle), model_contains(html, needle))
        << "html: " << html << "\nneedle: " << needle;
  }
}

TEST(VaultSearchPoolTest, HelpersJoinAtMostOnceAndAreAllBackOnReturn) {
  VaultSearchPool pool(3);
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> calls{0}, inside{0};
    const unsigned took = pool.run(3, [&] {
      ++inside;
      ++calls;
      std::this_thread::yield();
      --inside;
    });
    EXPECT_EQ(inside.load(), 0);
    EXPECT_EQ(static_cast<unsigned>(calls.load()), took + 1);
    EXPECT_LE(took, 3u);
  }
  EXPECT_EQ(pool.run(0, [] {}), 0u);
}

TEST(VaultSearchPoolTest, ARunWhileAnotherIsServedGoesAlone) {
  VaultSearchPool pool(2);
  std::mutex m;
  std::condition_variable cv;
  bool first_started = false, release = false;
  std::thread first([&] {
    (void)pool.run(2, [&] {
      std::unique_lock lock(m);
      first_started = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return first_started; });
  }
  int calls = 0;
  EXPECT_EQ(pool.run(2, [&] { ++calls; }), 0u);
  EXPECT_EQ(calls, 1);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  first.join();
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

TEST_F(VaultSearchTest, TagTermsFilterTheCandidates) {
  const Note tagged = seal("<p>wifi code</p>");
  const Note other = seal("<p>wifi code too</p>");
  exec("INSERT INTO tags (id, name, created_at) VALUES ('t1', 'home', '2024-01-01T00:00:00.000Z')");
  exec("INSERT INTO note_tags (note_id, tag_id) VALUES (?1, 't1')", {tagged.id});

  EXPECT_EQ(find("#home wifi"), std::vector<std::string>{tagged.id});
  EXPECT_EQ(find("wifi").size(), 2u);
  EXPECT_TRUE(find("#home").empty());  // tags only: the main search lists these
  (void)other;
}

TEST_F(VaultSearchTest, HelperThreadsGiveTheSameOrderedAnswer) {
  // Many notes share a creation stamp, so the order rests on the id; every
  // third does not match and a few are under a key nobody holds.
  std::vector<std::pair<std::string, std::string>> matching;  // (stamp, id)
  for (int i = 0; i < 40; ++i) {
    const bool match = i % 3 != 2, lost = i % 17 == 0;
    const Note n = seal(match ? "<p>shared words " + std::to_string(i) + "</p>" : "<p>other text</p>");
    const std::string stamp = "2024-05-0" + std::to_string(1 + i % 4) + "T10:00:00.000Z";
    exec("UPDATE notes SET created_at = ?1 WHERE id = ?2", {stamp, n.id});
    if (lost) exec("UPDATE vault_entries SET key_id = ?1 WHERE note_id = ?2", {std::string(32, 'e'), n.id});
    if (match && !lost) matching.emplace_back(stamp, n.id);
  }
  std::sort(matching.rbegin(), matching.rend());  // newest first, ties by id descending
  auto read = store_read(store(), [&](Connection& c) {
    return store_read_vault_search(c, search_parse_query("shared WORDS"), *session_);
  });
  ASSERT_TRUE(read) << read.error().display();

  for (const std::uint32_t limit : {1u, 7u, 50u}) {
    std::vector<std::vector<std::string>> answers;
    for (const unsigned workers : {1u, 3u, 8u}) {
      auto opened = vault_search_open_candidates(*session_, *read, limit, workers);
      ASSERT_TRUE(opened) << opened.error().display();
      std::vector<std::string> ids;
      for (const SearchHit& h : opened->hits) ids.push_back(h.note_id);
      answers.push_back(ids);
    }
    std::vector<std::string> want;
    for (std::size_t i = 0; i < std::min<std::size_t>(limit, matching.size()); ++i) want.push_back(matching[i].second);
    EXPECT_EQ(answers[0], want) << "limit " << limit;
    EXPECT_EQ(answers[1], want) << "limit " << limit;
    EXPECT_EQ(answers[2], want) << "limit " << limit;
  }

  vault_session_forget_key(*session_);
  auto locked = vault_search_open_candidates(*session_, *read, 50, 4);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().code(), ErrorCode::vault_locked);
}

TEST_F(VaultSearchTest, NoEntryPastTheLimitsLastHitIsOpened) {
  const Note miss = seal("<p>other text</p>");
  const Note hit = seal("<p>match too</p>");
  const Note slow = seal("<p>" + std::string(100000, 'x') + " match</p>");
  auto read = store_read(store(), [&](Connection& c) {
    return store_read_vault_search(c, search_parse_query("match"), *session_);
  });
  ASSERT_TRUE(read) << read.error().display();
  const auto candidate = [&](const Note& n) {
    return *std::find_if(read->candidates.begin(), read->candidates.end(),
                         [&](const VaultSearchCandidate& c) { return c.note_id == n.id; });
  };
  // In order: 60 misses, two hits, a hit whose body takes long to open and
  // scan, then 30 more. Threads that raced on while the long body was open
  // would open some of those 30.
  std::vector<VaultSearchCandidate> list(60, candidate(miss));
  list.insert(list.end(), {candidate(hit), candidate(hit), candidate(slow)});
  list.insert(list.end(), 30, candidate(hit));
  read->candidates = list;
  const std::vector<std::string> wanted{hit.id, hit.id, slow.id};

  for (const unsigned workers : {1u, 4u, 8u}) {
    for (int round = 0; round < 3; ++round) {
      auto opened = vault_search_open_candidates(*session_, *read, 3, workers);
      ASSERT_TRUE(opened) << opened.error().display();
      std::vector<std::string> ids;
      for (const SearchHit& h : opened->hits) ids.push_back(h.note_id);
      EXPECT_EQ(ids, wanted) << workers << " threads";
      EXPECT_EQ(opened->opened, 63u) << workers << " threads";
    }
  }
  // A limit the list cannot fill opens every candidate.
  auto all = vault_search_open_candidates(*session_, *read, 50, 4);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->hits.size(), 33u);
  EXPECT_EQ(all->opened, 93u);
}

TEST_F(VaultSearchTest, OpenerReusesKeysAndWipesEveryBody) {
  // Bodies of one length, so every open lands in the same buffer and a view
  // taken of one body shows what is left there afterwards.
  const Note old_a = seal("<p>old body A</p>");
  retire_current_key();
  const Note cur_b = seal("<p>cur body B</p>");
  const Note bad_c = seal("<p>bad body C</p>");
  const Note cur_d = seal("<p>cur body D</p>");
  exec("UPDATE vault_entries SET ciphertext = zeroblob(length(ciphertext)) WHERE note_id = ?1", {bad_c.id});
  (void)cur_d;
  auto read = store_read(store(), [&](Connection& c) {
    return store_read_vault_search(c, search_parse_query("body"), *session_);
  });
  ASSERT_TRUE(read) << read.error().display();
  ASSERT_EQ(read->candidates.size(), 4u);
  const auto candidate = [&](const Note& n) -> const VaultSearchCandidate& {
    return *std::find_if(read->candidates.begin(), read->candidates.end(),
                         [&](const VaultSearchCandidate& c) { return c.note_id == n.id; });
  };
  const auto all_zero = [](std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
  };

  VaultBodyOpener opener(*session_, *read);
  // Current and retired keys taken in turns, each set up once and kept.
  for (const Note* n : {&cur_b, &old_a, &cur_d, &old_a, &cur_b}) {
    ASSERT_EQ(opener.open(candidate(*n)), VaultBodyOpener::Opened::body);
    EXPECT_EQ(opener.body().substr(3, 10), n == &old_a ? "old body A" : n == &cur_b ? "cur body B" : "cur body D");
  }
  const std::string_view last = opener.body();
  opener.wipe();
  EXPECT_TRUE(opener.body().empty());
  EXPECT_TRUE(all_zero(last));

  // A body that fails its tag leaves nothing behind, and the key's next open works.
  ASSERT_EQ(opener.open(candidate(old_a)), VaultBodyOpener::Opened::body);
  EXPECT_EQ(opener.open(candidate(bad_c)), VaultBodyOpener::Opened::skipped);
  EXPECT_TRUE(opener.body().empty());
  EXPECT_TRUE(all_zero(last));
  EXPECT_EQ(opener.open(candidate(cur_b)), VaultBodyOpener::Opened::body);

  // A lock stops the opener although its contexts still hold the keys.
  vault_session_forget_key(*session_);
  EXPECT_EQ(opener.open(candidate(cur_b)), VaultBodyOpener::Opened::locked);
  EXPECT_TRUE(all_zero(last));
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
