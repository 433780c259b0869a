/*
 * Pins down the exact JSON text of a Peer and of a stack's peer map, and what the cursors column
 * reader keeps, cleans or drops. Cases about a single Peer go through a helper that wraps the
 * value in a whole column text, so they pass the key check and the cleaning and not just the
 * record reader. Further tests hold the cost of matching kept times to retry ids, the rules for
 * device names, and the collecting of names across stacks in a real store.
 */
#include "core/sync/peers/peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/store/query.h"
#include "core/store/test_store.h"
#include "core/sync/device_name.h"

namespace quillory {
namespace {

// Both ids must be valid ULIDs, or the column reader would drop their members whatever the value.
// kA sorts before kB, which the map order test relies on.
constexpr const char* kA = "01HZZZZZZZZZZZZZZZZZZZZZZA";
constexpr const char* kB = "01HZZZZZZZZZZZZZZZZZZZZZZB";
constexpr const char* kNote = "01HQ3W5X7Y8Z9ABCDEFGHJKMNP";
// Exactly the seven keys that are always written; "kept", "pending" and "name" are missing because
// a default Peer has nothing in them.
constexpr const char* kDefault = R"({"read":0,"seq":0,"head":null,"order":null,"readsUs":null,"seen":null,"retry":[]})";

// None means either that the member was dropped or that the whole text did not parse, so a slip in
// a case's JSON looks the same as a refusal.
std::optional<Peer> member(std::string_view value) {
  auto peers = sync_cursors_from_text(std::string(R"({")") + kA + R"(":)" + std::string(value) + "}");
  if (auto it = peers.find(kA); it != peers.end()) return it->second;
  return std::nullopt;
}

TEST(PeerJson, DefaultWritesTheGoldenTextAndReadsBack) {
  EXPECT_EQ(peer_write_json(Peer{}), kDefault);
  EXPECT_EQ(member(kDefault), Peer{});
  EXPECT_EQ(member("{}"), Peer{});
  EXPECT_EQ(member("[]"), Peer{});
}

TEST(PeerJson, FullRecordRoundTripsWithTheLastThreeKeysInOrder) {
  Peer p;
  // The largest 64-bit value would not survive a detour through a signed integer or a double.
  p.read = 18446744073709551615ULL;
  p.seq = 9;
  p.head = "etag-1";
  p.reads_us = 4;
  p.seen = Timestamp{std::chrono::milliseconds{1'767'225'600'123}};
  // The note must be a valid ULID and stand in `retry` too; otherwise reading would clean away its
  // kept times and the final comparison would fail.
  p.retry = {kNote};
  p.kept[kNote]["at"] = *p.seen;
  p.pending = {kNote};
  p.name = "Desk";
  const std::string text = peer_write_json(p);
  EXPECT_EQ(text,
            std::string(R"({"read":18446744073709551615,"seq":9,"head":"etag-1","order":null,"readsUs":4,)") +
                R"("seen":"2026-01-01T00:00:00.123Z","retry":[")" + kNote + R"("],"kept":{")" + kNote +
                R"(":{"at":"2026-01-01T00:00:00.123Z"}},"pending":[")" + kNote + R"("],"name":"Desk"})");
  EXPECT_EQ(member(text), p);
}

TEST(PeerJson, ColumnMembersReadByTheirRules) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> read;  // none: the member is dropped
  };
  // The last array has eleven elements against the record's ten fields and is refused for the
  // extra one. A null "retry" is refused as well: a defaulted member may be missing, but that does
  // not make null a list.
  const Case cases[] = {
      {"7", 7},  {"-7", {}}, {"7.5", {}}, {R"("7")", {}}, {"null", {}}, {"[5,9]", 5},
      {R"({"read":1,"read":2})", {}}, {R"({"read":3,"other":[1,{}]})", 3}, {R"({"retry":null})", {}},
      {R"({"retry":[1]})", {}}, {"[0,0,null,null,null,null,[],{},[],null,1]", {}},
  };
  for (const auto& c : cases) {
    auto p = member(c.value);
    ASSERT_EQ(p.has_value(), c.read.has_value()) << c.value;
    if (p) {
      EXPECT_EQ(p->read, *c.read) << c.value;
    }
  }
  // A bare integer is written back in the object form, so the short form does not outlast the
  // first rewrite of the column.
  EXPECT_EQ(peer_write_json(*member("7")), R"({"read":7,"seq":0,"head":null,"order":null,"readsUs":null,"seen":null,"retry":[]})");
}

TEST(PeerJson, ReadingCleansIdsKeptTimesNamesAndLongFileTags) {
  // "bad" and "nope" go because they are not ULIDs. kB is a valid one, yet its kept entry goes
  // too, since `retry` holds only kNote.
  auto p = member(std::string(R"({"retry":[")") + kNote + R"(","bad"],"pending":["nope"],"kept":{")" + kNote +
                  R"(":{"a":"2026-01-01T00:00:00Z"},")" + kB + R"(":{}},"name":"  Laptop  "})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->retry, std::vector<std::string>{kNote});
  EXPECT_TRUE(p->pending.empty());
  EXPECT_EQ(p->kept.size(), 1U);
  EXPECT_EQ(p->name, "Laptop");
  // `read` staying 2 shows that an unreadable "kept" costs only itself, not the rest of the Peer.
  for (const char* kept : {R"("x")", "null", "[]", R"({"k":{"a":"not a time"}})"}) {
    auto q = member(std::string(R"({"read":2,"kept":)") + kept + "}");
    ASSERT_TRUE(q) << kept;
    EXPECT_TRUE(q->kept.empty());
    EXPECT_EQ(q->read, 2U);
  }
  for (const char* name : {R"("   ")", "\"a\\u200bb\"", R"("\u0007x")"}) {
    auto q = member(std::string(R"({"name":)") + name + "}");
    ASSERT_TRUE(q) << name;
    EXPECT_FALSE(q->name) << name;
  }
  EXPECT_TRUE(member(R"({"head":")" + std::string(256, 'h') + R"("})"));
  EXPECT_FALSE(member(R"({"head":")" + std::string(257, 'h') + R"("})"));
  EXPECT_FALSE(member(R"({"order":")" + std::string(257, 'o') + R"("})"));
}

TEST(PeerJson, ColumnTextsThatDoNotReadAreEmptyMaps) {
  EXPECT_TRUE(sync_cursors_from_text("[]").empty());
  EXPECT_TRUE(sync_cursors_from_text("{").empty());
  EXPECT_TRUE(sync_cursors_from_text(R"({"01HZZZZZZZZZZZZZZZZZZZZZZ":1})").empty());  // 25 characters
  // The filler alone is as long as the limit, so the text exceeds it. The kA member in front would
  // read by itself, but the limit applies to the whole text.
  std::string huge = std::string(R"({")") + kA + R"(":1,"x":")" + std::string(kCursorsMaxBytes, 'x') + "\"}";
  EXPECT_TRUE(sync_cursors_from_text(huge).empty());
}

// A peer whose retry list and kept map both hold `count` notes, the retry
// list in the reverse of the kept map's order.
std::string peer_with_kept(int count) {
  // Padding to 23 digits after the three-character prefix gives the 26 characters of a ULID and
  // makes byte order follow number order: 7 becomes 22 zeros and a 7.
  const auto id = [](int i) {
    const std::string n = std::to_string(i);
    return "01J" + std::string(23 - n.size(), '0') + n;
  };
  std::string retry, kept;
  for (int i = 0; i < count; ++i) {
    retry += (i == 0 ? "\"" : ",\"") + id(count - 1 - i) + "\"";
    kept += (i == 0 ? "\"" : ",\"") + id(i) + R"(":{"at":"2026-01-01T00:00:00.000Z"})";
  }
  return std::string(R"({")") + kA + R"(":{"retry":[)" + retry + R"(],"kept":{)" + kept + "}}}";
}

double best_read_seconds(const std::string& text, std::size_t expected) {
  double best = 1e9;
  // The fastest of three rounds counts, which discards rounds slowed by other work on the machine.
  // Checking the kept count makes sure the time was spent on matching entries and not on a text
  // that was dropped early.
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const PeerMap peers = sync_cursors_from_text(text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(peers.at(kA).kept.size(), expected);
    best = std::min(best, took.count());
  }
  return best;
}

// Ten times the kept entries cost about ten times the time, not a hundred:
// a pass reads the record with the store's connection held.
TEST(PeerJson, KeptEntriesAreMatchedToRetryIdsAtAnEvenCost) {
  const double small = best_read_seconds(peer_with_kept(2'000), 2'000);
  // At about 63 bytes per note this text is some 1.26 million bytes, under kCursorsMaxBytes; past
  // that limit the map would be empty and the lookup of kA would throw.
  const double large = best_read_seconds(peer_with_kept(20'000), 20'000);
  // Sorting and binary search predict a ratio near 13 for ten times the entries, a linear scan per
  // entry near 100. The bound of 35 lies between them with room for timing noise.
  EXPECT_LT(large, small * 35) << small << " s for 2,000 entries, " << large << " s for 20,000";
}

TEST(PeerJson, MapIsWrittenInIdOrder) {
  PeerMap peers;
  // kB goes in first, so the order of the expected text can only come from the map.
  peers[kB] = Peer{};
  peers[kA].read = 1;
  EXPECT_EQ(json_write_peer_map(peers), std::string(R"({")") + kA +
                                            R"(":{"read":1,"seq":0,"head":null,"order":null,"readsUs":null,"seen":null,"retry":[]},")" +
                                            kB + R"(":)" + kDefault + "}");
  EXPECT_EQ(json_write_peer_map({}), "{}");
  EXPECT_EQ(sync_cursors_from_text(json_write_peer_map(peers)), peers);
}

TEST(DeviceName, TrimsAndRefusesInvisibleCharacters) {
  // The length limit applies after trimming: 64 letters pass despite the three spaces around them,
  // and 65 letters do not.
  EXPECT_EQ(device_name_valid("  " + std::string(64, 'n') + " "), std::string(64, 'n'));
  EXPECT_FALSE(device_name_valid(std::string(65, 'n')));
  for (std::string_view bad : {"", "   ", "a\u00ADb", "a\u200Db", "a\u202Eb", "a\u2066b", "\uFEFFa", "a\x01"}) {
    EXPECT_FALSE(device_name_valid(bad)) << bad;
  }
  EXPECT_EQ(device_name_valid("Küche"), "Küche");
}

TEST(PeerNames, FirstNameOfAnyStackWins) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  auto done = store_write(ts->store(), [&](Connection& c) -> Status {
    // Both stacks give kA a name, so the result shows which row wins; kB has none anywhere and
    // must not appear.
    for (auto [stack, name] : {std::pair{"01HQ3W5X7Y8Z9ABCDEFGHJKMN1", "First"}, std::pair{"01HQ3W5X7Y8Z9ABCDEFGHJKMN2", "Second"}}) {
      QUILLORY_TRY(exec(c, "INSERT INTO stacks (id, name, sync, created_at, modified_at) VALUES (?1, ?1, 'drive', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')", {stack}));
      Peer p;
      p.name = name;
      PeerMap m;
      m[kA] = p;
      m[kB] = Peer{};
      QUILLORY_TRY(exec(c, "INSERT INTO sync_stack (stack_id, provider, cursors) VALUES (?1, 'drive', ?2)", {stack, json_write_peer_map(m)}));
    }
    return {};
  });
  ASSERT_TRUE(done) << done.error().display();
  auto names = store_read(ts->store(), [](Connection& c) { return sync_cursors_all(c); });
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::map<std::string, std::string>{{kA, "First"}}));
}

}  // namespace
}  // namespace quillory
