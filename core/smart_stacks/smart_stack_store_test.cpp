/*
 * Exercises the smart stack list, held as one JSON text in the settings row 'smart_stacks',
 * through validation, saving, listing, deletion, tag retargeting and remote merges. The fixture
 * works at two levels: save() and list() use the store's calls, while put_row() and row() handle
 * the raw text, so a test can plant a bad list or prove that a refused call left the row
 * unchanged. Local refusals share one error, checked by expect_invalid(); refused remote entries
 * come back as false instead.
 */
#include "core/smart_stacks/smart_stack_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/smart_stacks/smart_stack_tags.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory {
namespace {

using smart_stacks::Stored;

// The filter, period, sort and view here are all acceptable, so a case that overrides one value
// fails for that value alone.
SmartStackInput input(std::string name, std::optional<std::string> tag = std::nullopt) {
  return {.name = std::move(name), .filter = StreamFilter::todo, .period = SmartPeriod::week,
          .sort = StreamSort::touched, .view = StackView::grid, .tag = std::move(tag)};
}

void expect_invalid(const CoreError& e) {
  EXPECT_EQ(e.code(), ErrorCode::invalid_input);
  EXPECT_EQ(e.detail(), "invalid smart stack");
}

TEST(SmartStackValidate, AppliesTheNameFilterSortAndTagRules) {
  struct Case {
    const char* what;
    SmartStackInput in;
    bool ok;
  };
  SmartStackInput trash = input("x");
  trash.filter = StreamFilter::trash;
  SmartStackInput archived = input("x");
  archived.filter = StreamFilter::archived;
  SmartStackInput manual = input("x");
  manual.sort = StreamSort::manual;
  // The name limit counts characters, not bytes: 79 letters plus "é" are 80 characters but 81
  // bytes in UTF-8, and pass. U+3000 counts as blank, so that name is empty once trimmed. A tag
  // that is present but blank is refused, not read as no tag.
  const std::vector<Case> cases = {
      {"80 characters", input(std::string(79, 'a') + "é"), true},
      {"81 characters", input(std::string(81, 'a')), false},
      {"padded name", input("  Today  "), true},
      {"spaces only", input(" \u3000 "), false},
      {"tab inside", input("a\tb"), false},
      {"C1 control", input("a\u0085b"), false},
      {"trash filter", trash, false},
      {"archived filter", archived, false},
      {"manual sort", manual, false},
      {"64-character tag", input("x", std::string(64, 't')), true},
      {"65-character tag", input("x", std::string(65, 't')), false},
      {"blank tag", input("x", "  "), false},
  };
  for (const auto& c : cases) {
    auto st = smart_stack_validate(c.in);
    EXPECT_EQ(st.has_value(), c.ok) << c.what;
    if (!st) expect_invalid(st.error());
  }
}

class SmartStackStoreTest : public stream_test::StreamTest {
 protected:
  // Uses EXPECT because a gtest ASSERT returns void and cannot stand in a function with a result.
  // The error is streamed only when the check fails, so r.error() is not touched on success.
  std::vector<Stored> list() {
    auto r = smart_stack_list(store());
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::vector<Stored>{};
  }
  // Without an id this adds an entry; with one it edits that entry. A failed save marks the test
  // failed and gives a default Stored, so the checks after it still run.
  Stored save(const SmartStackInput& in, std::optional<std::string> id = std::nullopt) {
    auto r = smart_stack_upsert(store(), id, in);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Stored{};
  }
  // Replaces the raw setting without the store's validation, which is how these tests get an
  // invalid list in place.
  void put_row(const std::string& json) {
    exec("INSERT INTO settings(key,json) VALUES('smart_stacks',?1) ON CONFLICT(key) DO UPDATE SET json=excluded.json",
         {json});
  }
  std::string row() { return text("SELECT json FROM settings WHERE key='smart_stacks'"); }
};

TEST_F(SmartStackStoreTest, SaveAddsStampedEntriesAndEditsInPlace) {
  EXPECT_TRUE(list().empty());
  const Stored a = save(input("  This week  ", " work "));
  const Stored b = save(input("Second"));
  EXPECT_TRUE(a.stack.id.starts_with("smart-"));
  // The six characters of "smart-" leave 26 for the rest, the length of a ULID text.
  EXPECT_EQ(a.stack.id.size(), 32u);
  EXPECT_EQ(a.stack.name, "This week");
  EXPECT_EQ(a.stack.tag, "work");
  ASSERT_TRUE(a.stamp);
  EXPECT_EQ(a.stamp->device, device());

  const Stored edited = save(input("Renamed"), a.stack.id);
  EXPECT_EQ(edited.stack.id, a.stack.id);
  ASSERT_TRUE(edited.stamp);
  // Saves can fall in the same millisecond, so plain system time would not be enough for this
  // strict comparison.
  EXPECT_GT(edited.stamp->hlc, b.stamp->hlc);

  const auto stored = list();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], edited);  // same place, new content and stamp
  EXPECT_EQ(stored[1], b);
}

TEST_F(SmartStackStoreTest, RefusesAThirtyThirdEntryAndUnknownIds) {
  std::vector<Stored> saved;
  for (int i = 0; i < 32; ++i) saved.push_back(save(input("s" + std::to_string(i))));
  auto extra = smart_stack_upsert(store(), std::nullopt, input("one more"));
  ASSERT_FALSE(extra);
  expect_invalid(extra.error());
  // Editing still works in a full list, because it adds no entry.
  EXPECT_EQ(save(input("edited"), saved[31].stack.id).stack.name, "edited");

  // Read after the edit above, so the final comparison covers just the two refused calls.
  const std::string before = row();
  auto unknown = smart_stack_upsert(store(), std::string("smart-nope"), input("x"));
  ASSERT_FALSE(unknown);
  expect_invalid(unknown.error());
  auto bad_input = smart_stack_upsert(store(), saved[0].stack.id, input(""));
  ASSERT_FALSE(bad_input);
  expect_invalid(bad_input.error());
  EXPECT_EQ(row(), before);
}

TEST_F(SmartStackStoreTest, DeleteRemovesTheEntryAndLeavesATombstone) {
  const Stored a = save(input("a"));
  const Stored b = save(input("b"));
  ASSERT_TRUE(smart_stack_delete(store(), a.stack.id));
  const auto stored = list();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], b);
  EXPECT_EQ(count("SELECT count(*) FROM shared_tombstones WHERE kind = 'smart_stack' AND key = ?1", {a.stack.id}), 1);
  EXPECT_NE(text("SELECT stamp FROM shared_tombstones WHERE key = ?1", {a.stack.id}).find(device()),
            std::string::npos);

  // A second delete finds no entry and is refused, not treated as already done.
  auto again = smart_stack_delete(store(), a.stack.id);
  ASSERT_FALSE(again);
  expect_invalid(again.error());
}

TEST_F(SmartStackStoreTest, ADamagedListIsUnusableUntilReplaced) {
  const std::string good =
      R"({"id":"smart-a","name":"A","filter":"all","period":"anytime","sort":"newest","view":"stream"})";
  // The last text is a valid list followed by 32768 spaces, which JSON allows as trailing
  // whitespace, so its size alone makes it unusable.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"not JSON", "[{"},
      {"not a list", "{}"},
      {"id without prefix", R"([{"id":"a-smart","name":"A","filter":"all","period":"anytime","sort":"newest","view":"stream"}])"},
      {"repeated id", "[" + good + "," + good + "]"},
      {"trash filter", R"([{"id":"smart-a","name":"A","filter":"trash","period":"anytime","sort":"newest","view":"stream"}])"},
      {"blank name", R"([{"id":"smart-a","name":" ","filter":"all","period":"anytime","sort":"newest","view":"stream"}])"},
      {"over 32768 bytes", "[" + good + "]" + std::string(32768, ' ')},
  };
  for (const auto& [what, json] : damaged) {
    put_row(json);
    auto loaded = smart_stack_list(store());
    ASSERT_FALSE(loaded) << what;
    expect_invalid(loaded.error());
    // The new entry is valid, so the refusal comes from the stored list. The damaged text must
    // survive rather than give way to a one-entry list.
    auto saved = smart_stack_upsert(store(), std::nullopt, input("x"));
    ASSERT_FALSE(saved) << what;
    EXPECT_EQ(row(), json) << what;
  }
  put_row("[" + good + "]");
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(SmartStackStoreTest, ATagRenameRetargetsOnlyAListTheListingAccepts) {
  // Pastes its arguments into the JSON unescaped, so they must hold no quotes or backslashes. The
  // tag "Work" would match the old name "WORK" if the list were accepted.
  const auto entry = [](const std::string& id, const std::string& name, const std::string& filter,
                        const std::string& sort) {
    return R"({"id":")" + id + R"(","name":")" + name + R"(","filter":")" + filter +
           R"(","period":"anytime","sort":")" + sort + R"(","view":"stream","tag":"Work"})";
  };
  const std::string good = entry("smart-a", "A", "all", "newest");
  std::string full = "[";
  // The ids smart-0 to smart-32 differ and each entry is valid by itself, so only the count, one
  // above 32, is wrong.
  for (int i = 0; i < 33; ++i) full += (i > 0 ? "," : "") + entry("smart-" + std::to_string(i), "A", "all", "newest");
  full += "]";
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"33 entries", full},
      {"repeated id", "[" + good + "," + good + "]"},
      {"id without prefix", "[" + entry("a-smart", "A", "all", "newest") + "]"},
      {"trash filter", "[" + entry("smart-a", "A", "trash", "newest") + "]"},
      {"manual sort", "[" + entry("smart-a", "A", "all", "manual") + "]"},
      {"blank name", "[" + entry("smart-a", " ", "all", "newest") + "]"},
      {"unknown period", "[" + good.substr(0, good.find("anytime")) + "yearly" +
                             good.substr(good.find("anytime") + 7) + "]"},
  };
  const std::string olds[] = {"WORK"};
  const Stamp stamp = stamp_new(time_now_ms(), device());
  const auto retarget = [&] {
    return store_write(store(), [&](Connection& c) { return smart_stacks_retarget_tag(c, olds, " Job ", stamp); });
  };
  for (const auto& [what, json] : refused) {
    put_row(json);
    auto done = retarget();
    // An unusable list must not make the rename fail: the call reports success and the text stays
    // identical.
    EXPECT_TRUE(done) << what << ": " << done.error().display();
    EXPECT_EQ(row(), json) << what;
  }

  put_row("[" + good + "]");
  ASSERT_TRUE(retarget());
  const auto stored = list();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].stack.tag, "Job");
  // The entry carries the caller's own stamp, not a fresh one.
  EXPECT_EQ(stored[0].stamp, stamp);
}

TEST_F(SmartStackStoreTest, RemoteEntriesReplaceAppendOrAreIgnored) {
  const Stored local = save(input("local"));
  Stored remote = local;
  remote.stack.name = "from the other PC";
  remote.stamp = stamp_new(local.stamp->hlc + std::chrono::milliseconds(5), "01HZZZZZZZZZZZZZZZZZZZZZZZ");

  auto applied = store_read(store(), [&](Connection& c) { return smart_stacks_merge_remote(c, remote); });
  ASSERT_TRUE(applied && *applied);
  // Whole entries are compared, stamp included: the merge keeps the remote stamp instead of making
  // a local one.
  EXPECT_EQ(list(), std::vector<Stored>{remote});

  // These ids fail for a missing prefix, a prefix without its dash, and length, as 6 + 59 is 65
  // characters. The call itself succeeds and answers false.
  for (auto bad : {std::string("other-1"), std::string("smart"), std::string("smart-") + std::string(59, 'x')}) {
    Stored r = remote;
    r.stack.id = bad;
    auto res = store_read(store(), [&](Connection& c) { return smart_stacks_merge_remote(c, r); });
    ASSERT_TRUE(res) << bad;
    EXPECT_FALSE(*res) << bad;
  }
  // The id is new and well formed, so the empty name is what keeps this entry from being appended.
  Stored nameless = remote;
  nameless.stack.id = "smart-new";
  nameless.stack.name = "";
  auto res = store_read(store(), [&](Connection& c) { return smart_stacks_merge_remote(c, nameless); });
  ASSERT_TRUE(res && !*res);
  EXPECT_EQ(list().size(), 1u);

  auto removed = store_read(store(), [&](Connection& c) { return smart_stacks_merge_remote_removals(c, local.stack.id); });
  ASSERT_TRUE(removed);
  EXPECT_TRUE(list().empty());
}

TEST_F(SmartStackStoreTest, RemoteEntryIsNotAddedToAFullList) {
  for (int i = 0; i < 32; ++i) save(input("s" + std::to_string(i)));
  Stored remote;
  remote.stack.id = "smart-remote";
  remote.stack.name = "r";
  remote.stamp = stamp_new(time_now_ms(), device());
  // The id is not in the list, so accepting the entry would mean appending a 33rd.
  auto res = store_read(store(), [&](Connection& c) { return smart_stacks_merge_remote(c, remote); });
  ASSERT_TRUE(res);
  EXPECT_FALSE(*res);
  EXPECT_EQ(list().size(), 32u);
}

}  // namespace
}  // namespace quillory
