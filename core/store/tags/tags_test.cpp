// The tags store against a real database: finding and creating by name,
// loading the tags of many notes, rename, merge, delete and colours.
#include <gtest/gtest.h>

#include "core/smart_stacks/smart_stack_tags.h"
#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stacks_test_support.h"
#include "core/store/tags/tag_rows.h"
#include "core/store/tags/tag_writes.h"

namespace quillory {
namespace {

// Checks tag behaviour by setting up rows, partly through the tag functions and partly with raw
// SQL, then reading back both the returned values and the stored rows. Changes go through the
// store entries, which open their own transaction, except the by-name colour calls, which are
// wrapped in a write transaction here. Refused calls are followed by checks that nothing was left
// behind. Looking a tag up by name creates it when it is missing, so such lookups double as checks
// that the old row survived.
constexpr const char* kOtherPc = "01HQ3W5X7Y8Z9ABCDEFGHJKMNQ";

class TagsTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    stack_ = make_stack("S");
  }

  // The fixed 2020 date fills all three time columns, so any later bump of modified_at shows up as
  // a difference from a known value.
  void add_note(const std::string& id) {
    exec("INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, ?2, ?3, ?3, ?3)",
         {id, stack_.id, "2020-01-01T00:00:00.000Z"});
  }
  void link(const std::string& note, const Tag& tag) {
    exec("INSERT INTO note_tags (note_id, tag_id) VALUES (?1, ?2)", {note, tag.id});
  }
  // A failure is recorded without ending the test and yields an empty list. Blank names produce no
  // entry, so the result can be shorter than the input.
  std::vector<Tag> ensure(std::vector<std::string> names) {
    auto tags = store_tags_ensure(store(), names);
    EXPECT_TRUE(tags) << tags.error().display();
    return tags ? *tags : std::vector<Tag>{};
  }
  // Finds or creates, so calling it after a change can add a row. at(0) throws if ensure came back
  // empty, rather than reading past the end.
  Tag tag(const std::string& name) { return ensure({name}).at(0); }
  std::optional<std::string> note_modified(const std::string& note) {
    return text("SELECT modified_at FROM notes WHERE id = ?1", {note});
  }

  Stack stack_;
};

TEST_F(TagsTest, EnsureFindsIgnoringAsciiCaseAndKeepsCapitals) {
  const Timestamp before = time_now_ms();
  // Seven names give five results: the two blank ones are dropped, the three spellings of Work
  // share one tag, and the two accented words stay apart. That makes three rows in the table.
  auto tags = ensure({"  Work ", "", " \t", "work", "WORK", "\u00e9t\u00e9", "\u00c9T\u00c9"});
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[0].name, "Work");
  EXPECT_GE(tags[0].created_at, before);
  EXPECT_EQ(tags[1], tags[0]);
  EXPECT_EQ(tags[2], tags[0]);
  EXPECT_NE(tags[3].id, tags[4].id);  // only ASCII letters fold
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM change_log"), 0);
  // A later call with yet another spelling must return the stored tag with its first capitals, not
  // rewrite the name.
  EXPECT_EQ(ensure({"WoRk"}).at(0), tags[0]);
}

TEST_F(TagsTest, TagsOfManyNotesComeInNameOrderAcrossChunks) {
  const Tag b = tag("beta");
  const Tag a = tag("Alpha");
  const Tag c = tag("charlie");
  std::vector<std::string> ids;
  // The linked notes sit at 0, 260 and 599, so the answer must be put together from distant parts
  // of the id list.
  for (int i = 0; i < 600; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "note%03d", i);
    ids.emplace_back(id);
    add_note(ids.back());
  }
  // Linked in the order c, b, a, and created in the order b, a, c, so neither order can pass for
  // the name order expected below.
  link(ids[0], c);
  link(ids[0], b);
  link(ids[0], a);
  link(ids[260], b);
  link(ids[599], a);
  auto got = store_read(store(), [&](Connection& conn) { return tags_for_notes(conn, ids); });
  ASSERT_TRUE(got) << got.error().display();
  // Notes without tags get no entry at all: 600 ids asked for, three keys returned.
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ(got->at(ids[0]), (std::vector<Tag>{a, b, c}));
  EXPECT_EQ(got->at(ids[260]), (std::vector<Tag>{b}));
  EXPECT_EQ(got->at(ids[599]), (std::vector<Tag>{a}));
  auto none = store_read(store(), [&](Connection& conn) { return tags_for_notes(conn, {}); });
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(TagsTest, RenameRefusals) {
  const Tag work = tag("Work");
  tag("Home");
  struct Case {
    std::string id;
    std::string name;
    ErrorCode code;
  };
  const Case cases[] = {
      {work.id, "  ", ErrorCode::invalid_input},
      {work.id, "HOME", ErrorCode::tag_exists},
      {"unknown", "home", ErrorCode::tag_exists},  // the name check comes first
      {"unknown", "free", ErrorCode::not_found},
  };
  for (const auto& c : cases) {
    auto r = store_tag_rename(store(), c.id, c.name, smart_stacks_retarget_tag);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), c.code) << c.name;
  }
  EXPECT_EQ(store_tag_rename(store(), work.id, "", smart_stacks_retarget_tag).error().detail(), "a tag needs a name");
  // Compares the whole tag, id included. Had a refused rename gone through, this lookup would have
  // created a new tag with another id.
  EXPECT_EQ(tag("work"), work);
}

TEST_F(TagsTest, RenameTouchesNotesAndRetargetsFiltersAndSmartStacks) {
  // The new name differs from the old only in its capital, which must not count as a clash with
  // the tag itself.
  const Tag work = tag("work");
  add_note("n1");
  link("n1", work);
  // Stored in capitals to show that filters are matched with ASCII case ignored; it must come out
  // as "Work".
  exec("UPDATE stacks SET filters = '{\"tag\":\"WORK\"}'");
  exec("INSERT INTO settings (key, json) VALUES ('smart_stacks', ?1)",
       {R"([{"id":"smart-1","name":"Mine","filter":"all","period":"week","sort":"newest","view":"grid","tag":"Work",)"
        R"("color":"x"},{"id":"smart-2","name":"Other","filter":"todo","period":"anytime","sort":"oldest",)"
        R"("view":"stream","tag":"Home"}])"});

  auto renamed = store_tag_rename(store(), work.id, " Work ", smart_stacks_retarget_tag);
  ASSERT_TRUE(renamed) << renamed.error().display();
  EXPECT_EQ(renamed->name, "Work");
  EXPECT_EQ(renamed->created_at, work.created_at);
  const auto modified = note_modified("n1");
  EXPECT_NE(modified, "2020-01-01T00:00:00.000Z");
  // fields is compared as a whole, so a row with further bits set would not count. The row must
  // also carry exactly the modified_at given to the note.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = 'n1' AND op = 'upsert' AND fields = 16 AND "
                  "stack_id = ?1 AND device_id = ?2 AND modified_at = ?3",
                  {stack_.id, store().device_id(), modified}),
            1);
  EXPECT_EQ(store_stack_get(store(), stack_.id)->filters.tag, "Work");
  // Rebuilds the smart stack's expected stamp from the note's modified_at and this device, because
  // one rename uses a single stamp for everything it changes.
  const std::string stamp = stamp_to_column_text(*json_parse_stamp(
      "{\"hlc\":\"" + *modified + "\",\"device\":\"" + store().device_id() + "\"}"));
  // The first entry gains a stamp and loses the unknown "color" key; the second, naming another
  // tag, is written back without a stamp.
  EXPECT_EQ(text("SELECT json FROM settings WHERE key = 'smart_stacks'"),
            R"([{"id":"smart-1","name":"Mine","filter":"all","period":"week","sort":"newest","view":"grid","tag":"Work",)"
            R"("stamp":)" + stamp +
                R"(},{"id":"smart-2","name":"Other","filter":"todo","period":"anytime","sort":"oldest",)"
                R"("view":"stream","tag":"Home"}])");

  // The same bytes again: nothing touched, nothing retargeted, the tag answered.
  const auto log_rows = count("SELECT count(*) FROM change_log");
  auto same = store_tag_rename(store(), work.id, "Work", smart_stacks_retarget_tag);
  ASSERT_TRUE(same);
  EXPECT_EQ(count("SELECT count(*) FROM change_log"), log_rows);
  EXPECT_EQ(note_modified("n1"), modified);

  // A name beyond the short-name rule: filters and smart stacks lose the tag.
  auto long_name = store_tag_rename(store(), work.id, std::string(100, 'w'), smart_stacks_retarget_tag);
  ASSERT_TRUE(long_name);
  EXPECT_EQ(text("SELECT filters FROM stacks"), "{}");
  // Looks for the key and value together, since smart-2 still has a tag of its own.
  EXPECT_EQ(text("SELECT json FROM settings WHERE key = 'smart_stacks'")->find("\"tag\":\"Work\""), std::string::npos);
}

TEST_F(TagsTest, DamagedSmartStackListDoesNotBlockRename) {
  const Tag work = tag("Work");
  // The entry has only an id and a tag. Such a list is left byte for byte as it was, and the
  // rename still succeeds.
  exec("INSERT INTO settings (key, json) VALUES ('smart_stacks', '[{\"id\":\"smart-1\",\"tag\":\"Work\"}]')");
  ASSERT_TRUE(store_tag_rename(store(), work.id, "Job", smart_stacks_retarget_tag));
  EXPECT_EQ(text("SELECT json FROM settings WHERE key = 'smart_stacks'"), R"([{"id":"smart-1","tag":"Work"}])");
}

TEST_F(TagsTest, MergeMovesLinksAndTombstonesSources) {
  const Tag a = tag("Alpha");
  const Tag b = tag("BETA");
  // One source is coloured and the other is not; both must leave a tombstone.
  ASSERT_TRUE(store_tag_set_color(store(), b.id, PaperColor::green));
  const Tag c = *store_tag_set_color(store(), tag("Gamma").id, PaperColor::pink);
  for (const char* n : {"n1", "n2", "n3"}) add_note(n);
  link("n1", a);
  link("n1", c);
  link("n2", b);
  link("n3", c);

  const std::vector<std::string> empty;
  // Succeeds even with an unknown target, so an empty source list is settled before the target is
  // looked up.
  EXPECT_TRUE(store_tag_merge(store(), empty, "no such target", smart_stacks_retarget_tag));
  const std::vector<std::string> with_self = {a.id, c.id};
  EXPECT_EQ(store_tag_merge(store(), with_self, c.id, smart_stacks_retarget_tag).error().detail(),
            "can't merge a tag into itself");
  // The unknown id stands between two valid ones, so a merge that had already handled the first
  // would show in the counts below.
  const std::vector<std::string> with_missing = {a.id, "missing", b.id};
  EXPECT_EQ(store_tag_merge(store(), with_missing, c.id, smart_stacks_retarget_tag).error().code(),
            ErrorCode::not_found);
  const std::vector<std::string> sources = {a.id, b.id};
  EXPECT_EQ(store_tag_merge(store(), sources, "missing", smart_stacks_retarget_tag).error().code(),
            ErrorCode::not_found);
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM shared_tombstones"), 0);

  ASSERT_TRUE(store_tag_merge(store(), sources, c.id, smart_stacks_retarget_tag));
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 1);
  // Four links become three: n1 had both Alpha and Gamma and keeps one link, n2 swaps BETA for
  // Gamma, and n3 is unchanged.
  EXPECT_EQ(count("SELECT count(*) FROM note_tags WHERE tag_id = ?1", {c.id}), 3);
  EXPECT_EQ(count("SELECT count(*) FROM note_tags"), 3);
  // The target keeps its own pink; the source's green is not carried over.
  EXPECT_EQ(tag("gamma").color, PaperColor::pink);
  EXPECT_EQ(count("SELECT count(*) FROM shared_tombstones WHERE kind = 'tag_color' AND key IN ('alpha', 'beta')"), 2);
  // n1 is logged although it already had the target, because it loses Alpha. n3 had only the
  // target, so its date stays.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE fields = 16 AND note_id IN ('n1', 'n2')"), 2);
  EXPECT_EQ(note_modified("n3"), "2020-01-01T00:00:00.000Z");
}

TEST_F(TagsTest, DeleteLeavesATombstoneEvenWithoutColour) {
  const Tag plain = tag("Plain");
  add_note("n1");
  link("n1", plain);
  exec("UPDATE stacks SET filters = '{\"tag\":\"Plain\"}'");
  const auto clock_before = clock();
  EXPECT_EQ(store_tag_delete(store(), "unknown").error().code(), ErrorCode::not_found);
  // A refused delete must not use up a clock stamp either.
  EXPECT_EQ(clock(), clock_before);
  EXPECT_EQ(count("SELECT count(*) FROM shared_tombstones"), 0);

  ASSERT_TRUE(store_tag_delete(store(), plain.id));
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM note_tags"), 0);
  const auto stamp = text("SELECT stamp FROM shared_tombstones WHERE kind = 'tag_color' AND key = 'plain'");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(json_parse_stamp(*stamp)->device, store().device_id());
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = 'n1' AND fields = 16"), 1);
  // Deleting, unlike renaming, leaves the filter naming a tag that no longer exists.
  EXPECT_EQ(store_stack_get(store(), stack_.id)->filters.tag, "Plain");
}

TEST_F(TagsTest, ColourFromThePageAndFromTheSharedFile) {
  const Tag t = tag("Work");
  auto set = store_tag_set_color(store(), t.id, PaperColor::orange);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->color, PaperColor::orange);
  auto removed = store_tag_set_color(store(), t.id, std::nullopt);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->color, std::nullopt);
  // Removing a colour from the page still writes a colour stamp, so the removal is itself a dated
  // change. Compare the tombstone case at the end, which clears the stamp too.
  const auto stamp_text = text("SELECT color_stamp FROM tags WHERE id = ?1", {t.id});
  ASSERT_TRUE(stamp_text);
  EXPECT_EQ(json_parse_stamp(*stamp_text)->hlc, *clock());
  EXPECT_EQ(store_tag_set_color(store(), "unknown", PaperColor::blue).error().code(), ErrorCode::not_found);
  EXPECT_EQ(count("SELECT count(*) FROM change_log"), 0);

  const Stamp remote{time_now_ms(), kOtherPc};
  // The by-name functions take a connection, so each call gets its own write transaction. A failed
  // assertion in here leaves only the lambda, and the test carries on.
  auto shared = [&](auto&& body) {
    auto r = store_write(store(), [&](Connection& c) { return body(c); });
    ASSERT_TRUE(r) << r.error().display();
  };
  shared([&](Connection& c) { return tag_color_set_by_name(c, "WORK", PaperColor::purple, remote); });
  EXPECT_EQ(tag("work").color, PaperColor::purple);
  // The stamp is stored as it came from the other PC, not replaced by a local one.
  EXPECT_EQ(text("SELECT color_stamp FROM tags WHERE id = ?1", {t.id}), stamp_to_column_text(remote));
  shared([&](Connection& c) { return tag_color_set_by_name(c, " Errands ", PaperColor::gray, remote); });
  EXPECT_EQ(tag("errands").name, "Errands");
  EXPECT_EQ(tag("errands").color, PaperColor::gray);
  // A name that is blank after trimming succeeds without creating a tag, so the count stays at
  // Work and Errands.
  shared([&](Connection& c) { return tag_color_set_by_name(c, " \t", PaperColor::gray, remote); });
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 2);

  shared([&](Connection& c) { return tag_color_clear_by_name(c, "work"); });
  shared([&](Connection& c) { return tag_color_clear_by_name(c, "nobody"); });
  EXPECT_EQ(tag("Work").color, std::nullopt);
  EXPECT_EQ(text("SELECT color_stamp FROM tags WHERE id = ?1", {t.id}), std::nullopt);
}

}  // namespace
}  // namespace quillory
