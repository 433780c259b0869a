// The stacks store against a real database: create, update, archive, reorder,
// the first stack, row decoding and the retargeting of tag filters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/stacks/stacks_test_support.h"

namespace quillory {
namespace {

using StacksTest = StoreFixture;

// Covers the defaults of a new row, trimming of Unicode white space at the ends only, and
// placement after archived stacks.
TEST_F(StacksTest, CreateTrimsNamesAndGoesLastAfterArchivedStacks) {
  const Stack a = make_stack("  Work \t");
  EXPECT_EQ(a.name, "Work");
  EXPECT_EQ(a.sort, 0.0);
  EXPECT_EQ(a.view, StackView::stream);
  EXPECT_EQ(a.sync, StackSync::off);
  EXPECT_EQ(a.filters, StackFilters{});
  EXPECT_FALSE(a.claude);
  EXPECT_EQ(a.created_at, a.modified_at);
  const Stack b = make_stack("B\u3000 x\u00a0");  // ideographic and no-break spaces are white space
  EXPECT_EQ(b.name, "B\u3000 x");
  ASSERT_TRUE(store_stack_archive(store(), b.id));
  // A has sort 0 and the archived B still holds 1, so C must get 2 rather than reuse B's place.
  EXPECT_EQ(make_stack("C").sort, 2.0);

  // Rebuilding the stamp from created_at proves that the row's time and its four stamps came from
  // the same tick.
  const std::string stamp = stamp_to_column_text(stamp_new(a.created_at, store().device_id()));
  for (const char* column : {"name_stamp", "color_stamp", "theme_stamp", "view_stamp"}) {
    EXPECT_EQ(text(std::string("SELECT ") + column + " FROM stacks WHERE id = ?1", {a.id}), stamp) << column;
  }
  // claude_stamp stays NULL until someone changes that field, so a fresh stack makes no claim
  // about it in a merge.
  EXPECT_EQ(text("SELECT claude_stamp FROM stacks WHERE id = ?1", {a.id}), std::nullopt);
}

// Each refusal must leave no trace: the clock, the row and the number of stacks are compared with
// their state before the calls.
TEST_F(StacksTest, RefusedCreateAndUpdateLeaveRowAndClockAlone) {
  const Stack a = make_stack("A");
  const auto clock_before = clock();
  auto blank = store_stack_insert(store(), NewStack{" \n\u2003", std::nullopt, std::nullopt});
  EXPECT_EQ(invalid_sentence(blank), "a stack needs a name");
  auto theme = store_stack_insert(store(), NewStack{"T", std::nullopt, std::string("nowhere")});
  EXPECT_EQ(invalid_sentence(theme), "that theme is not installed");

  struct Case {
    StackPatch patch;
    const char* sentence;
  };
  StackPatch name_blank;
  name_blank.name = "   ";
  // The view is valid and would be stored if fields were written as they are checked; the final
  // comparison with a would then fail.
  name_blank.view = StackView::grid;  // checks come before any write
  StackPatch bad_tag;
  // 65 characters are more than the short-name rule accepts; the next case breaks it with a
  // control character instead.
  bad_tag.filters = StackFilters{StreamFilter::all, StreamSort::newest, std::string(65, 'x')};
  StackPatch ctrl_tag;
  ctrl_tag.filters = StackFilters{StreamFilter::all, StreamSort::newest, "a\x01"};
  StackPatch theme_patch;
  theme_patch.theme = Patch<std::string>::set("Glassy");
  const Case cases[] = {{name_blank, "a stack needs a name"},
                        {bad_tag, "a tag filter needs a tag's name"},
                        {ctrl_tag, "a tag filter needs a tag's name"},
                        {theme_patch, "that theme is not installed"}};
  for (const auto& c : cases) EXPECT_EQ(invalid_sentence(store_stack_update(store(), a.id, c.patch)), c.sentence);

  // The id is unknown and the patch empty, so the only possible refusal is the missing row. The
  // clock has already ticked by then, and the check below shows that the rollback takes the tick
  // back.
  auto missing = store_stack_update(store(), "01HQ3W5X7Y8Z9ABCDEFGHJKMNP", StackPatch{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::not_found);
  EXPECT_EQ(clock(), clock_before);
  EXPECT_EQ(*store_stack_get(store(), a.id), a);
  EXPECT_EQ(count("SELECT count(*) FROM stacks"), 1);
}

TEST_F(StacksTest, NewStackWithoutColourNeverRepeatsTheLastTab) {
  make_stack("first", PaperColor::teal);
  std::set<PaperColor> seen;
  // Each round draws from the seven colours other than teal. Thirty uniform draws showing three
  // colours or fewer has a chance of well under one in a billion, so the size check below does not
  // make the test flaky.
  for (int i = 0; i < 30; ++i) {
    auto s = store_stack_insert(store(), NewStack{"n", std::nullopt, std::nullopt});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->color);
    EXPECT_NE(*s->color, PaperColor::teal);
    seen.insert(*s->color);
    // Put the teal stack back last so the next pick must avoid it again.
    exec("UPDATE stacks SET sort = (SELECT max(sort) + 1 FROM stacks) WHERE name = 'first'");
  }
  EXPECT_GT(seen.size(), 3u);
  // Given explicitly, the last tab's colour is stored.
  EXPECT_EQ(make_stack("again", PaperColor::teal).color, PaperColor::teal);
  // A last tab without colour: all eight are allowed.
  exec("UPDATE stacks SET color = NULL");
  EXPECT_TRUE(store_stack_insert(store(), NewStack{"any", std::nullopt, std::nullopt})->color);
}

// Each accepted theme passes through a different door: admiral is a core id, orbit is only in the
// catalog setting, and custom is only a folder.
TEST_F(StacksTest, ThemesAcceptedFromCoreCatalogAndFolders) {
  const Stack a = make_stack("A");
  exec("INSERT INTO settings (key, json) VALUES ('catalog_themes', '[\"orbit\",\"basic\",\"mine\"]')");
  // mine gets a folder without theme.css and is also listed in the setting, yet it is expected to
  // be refused: neither an empty folder nor a bare mention in the list is enough.
  std::filesystem::create_directories(ts_->data_dir() / "themes" / "mine");
  std::filesystem::create_directories(ts_->data_dir() / "themes" / "custom");
  std::ofstream(ts_->data_dir() / "themes" / "custom" / "theme.css") << "x";
  std::ofstream(ts_->data_dir() / "themes" / "snapshot" / "theme.css") << "x";
  struct Case {
    const char* theme;
    bool accepted;
  };
  // Custom differs from the installed folder only in case, so it must be refused even on a file
  // system that ignores case; ../custom must not be taken as a path.
  for (const Case& c : {Case{"admiral", true}, Case{"orbit", true}, Case{"custom", true}, Case{"mine", false},
                        Case{"glassy", false}, Case{"../custom", false}, Case{"Custom", false}}) {
    StackPatch p;
    p.theme = Patch<std::string>::set(c.theme);
    auto r = store_stack_update(store(), a.id, p);
    EXPECT_EQ(r.has_value(), c.accepted) << c.theme;
    if (r) {
      EXPECT_EQ(r->theme, c.theme);
    }
  }
  // The text import passes no themes folder: an installed folder is then unknown.
  auto imported = store_write(store(), [&](Connection& c) {
    // Uses the Connection overload inside store_write because the Store overload always passes the
    // themes folder. The same id was accepted above, so the absent folder alone causes the
    // refusal.
    return store_stack_insert(c, store().device_id(), std::nullopt, NewStack{"I", std::nullopt, "custom"});
  });
  EXPECT_EQ(invalid_sentence(imported), "that theme is not installed");
}

TEST_F(StacksTest, UpdateWritesEachFieldWithOneStamp) {
  const Stack a = make_stack("A", PaperColor::pink);
  // Gives the row a theme to clear, a tag to drop and a member, zeta, that the filter code does
  // not know and must carry through.
  exec("UPDATE stacks SET theme = 'sticky', filters = '{\"zeta\":1,\"tag\":\"old\"}' WHERE id = ?1", {a.id});
  StackPatch p;
  p.name = " Renamed ";
  // clear() is a patch that is present but holds no value, unlike a field left out: the column
  // becomes NULL and still gets a new stamp.
  p.color = Patch<PaperColor>::clear();
  p.theme = Patch<std::string>::clear();
  p.view = StackView::grid;
  p.filters = StackFilters{StreamFilter::todo, StreamSort::manual, std::nullopt};
  p.claude = true;
  auto u = store_stack_update(store(), a.id, p);
  ASSERT_TRUE(u) << u.error().display();
  EXPECT_EQ(u->name, "Renamed");
  EXPECT_EQ(u->color, std::nullopt);
  EXPECT_EQ(u->theme, std::nullopt);
  EXPECT_EQ(u->view, StackView::grid);
  EXPECT_EQ(u->filters, (StackFilters{StreamFilter::todo, StreamSort::manual, std::nullopt}));
  EXPECT_TRUE(u->claude);
  EXPECT_GT(u->modified_at, a.modified_at);
  EXPECT_EQ(u->created_at, a.created_at);
  // The tag is gone because the patch's filters had none, zeta survived the merge, and the members
  // come out in alphabetical order.
  EXPECT_EQ(text("SELECT filters FROM stacks WHERE id = ?1", {a.id}), R"({"filter":"todo","sort":"manual","zeta":1})");
  // Built from modified_at, so equality shows that all five field stamps and the row's time share
  // one tick.
  const std::string stamp = stamp_to_column_text(stamp_new(u->modified_at, store().device_id()));
  for (const char* column : {"name_stamp", "color_stamp", "theme_stamp", "view_stamp", "claude_stamp"}) {
    EXPECT_EQ(text(std::string("SELECT ") + column + " FROM stacks WHERE id = ?1", {a.id}), stamp) << column;
  }

  // Only the named member moves; the others keep their stamps.
  StackPatch tag_only;
  tag_only.filters = StackFilters{StreamFilter::all, StreamSort::newest, "  Home "};
  auto t = store_stack_update(store(), a.id, tag_only);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->filters.tag, "Home");
  // Changing only the filters leaves name_stamp at the value of the earlier update, although
  // modified_at has moved on.
  EXPECT_EQ(text("SELECT name_stamp FROM stacks WHERE id = ?1", {a.id}), stamp);

  // An empty patch still moves modified_at and the clock.
  const auto before = clock();
  auto e = store_stack_update(store(), a.id, StackPatch{});
  ASSERT_TRUE(e);
  EXPECT_GT(e->modified_at, t->modified_at);
  EXPECT_GT(*clock(), *before);
}

// Walks one stack through its sync choices and watches what store_stack_update leaves in the three
// bookkeeping tables. The steps build on each other, so their order matters.
TEST_F(StacksTest, SyncChoiceKeepsOrDropsBookkeeping) {
  const Stack a = make_stack("A");
  auto set_sync = [&](StackSync s) {
    StackPatch p;
    p.sync = s;
    auto r = store_stack_update(store(), a.id, p);
    EXPECT_TRUE(r) << r.error().display();
  };
  auto rows_of = [&](const char* table) {
    return count(std::string("SELECT count(*) FROM ") + table + " WHERE stack_id = ?1", {a.id});
  };
  set_sync(StackSync::drive);
  // The rows are planted by hand because no sync pass runs here. recover starts as NULL and
  // blobs_listed_at as set, so the rejoin step below has both a mark to make and a value to clear.
  exec("INSERT INTO sync_stack (stack_id, provider, recover, blobs_listed_at) VALUES (?1, 'drive', NULL, 'x')", {a.id});
  exec("INSERT INTO sync_note (stack_id, note_id, base) VALUES (?1, 'n', 'b')", {a.id});
  exec("INSERT INTO sync_blob (stack_id, sha256) VALUES (?1, ?2)", {a.id, std::string(64, 'a')});

  set_sync(StackSync::drive);  // unchanged: nothing touched
  EXPECT_EQ(rows_of("sync_blob"), 1);
  set_sync(StackSync::off);  // off: only the pictures go
  EXPECT_EQ(rows_of("sync_blob"), 0);
  EXPECT_EQ(rows_of("sync_stack"), 1);
  set_sync(StackSync::drive);  // back to the same drive: rejoin
  EXPECT_EQ(text("SELECT recover FROM sync_stack WHERE stack_id = ?1", {a.id}), "rejoin");
  EXPECT_EQ(text("SELECT blobs_listed_at FROM sync_stack WHERE stack_id = ?1", {a.id}), std::nullopt);
  // A recovery that is already pending must outlive switching off and on: catch_up may not be
  // replaced by rejoin.
  exec("UPDATE sync_stack SET recover = 'catch_up'");
  set_sync(StackSync::off);
  set_sync(StackSync::drive);
  EXPECT_EQ(text("SELECT recover FROM sync_stack WHERE stack_id = ?1", {a.id}), "catch_up");
  // What was recorded about one drive says nothing about another, so the stack and note rows must
  // go instead of being kept for a rejoin.
  set_sync(StackSync::onedrive);  // another drive: everything goes
  EXPECT_EQ(rows_of("sync_stack"), 0);
  EXPECT_EQ(rows_of("sync_note"), 0);
  EXPECT_EQ(store_stack_get(store(), a.id)->sync, StackSync::onedrive);
}

// Follows two stacks through archiving and back, including repeated calls and unknown ids.
TEST_F(StacksTest, ArchiveNeverTheLastActiveStack) {
  const Stack a = make_stack("A");
  const Stack b = make_stack("B");
  auto archived = store_stack_archive(store(), a.id);
  ASSERT_TRUE(archived);
  ASSERT_TRUE(archived->archived_at);
  EXPECT_EQ(archived->modified_at, *archived->archived_at);
  auto again = store_stack_archive(store(), a.id);
  ASSERT_TRUE(again);
  // Compares the whole stack, so a second archive that moved archived_at or modified_at would fail
  // here.
  EXPECT_EQ(*again, *archived);
  // A is already archived, so B is the only active stack and must be refused.
  EXPECT_EQ(invalid_sentence(store_stack_archive(store(), b.id)), "can't archive the last stack");
  EXPECT_EQ(store_stack_archive(store(), "nope").error().code(), ErrorCode::not_found);
  EXPECT_EQ(store_stack_list(store(), false)->size(), 1u);
  EXPECT_EQ(store_stack_list(store(), true)->size(), 2u);

  auto restored = store_stack_unarchive(store(), a.id);
  ASSERT_TRUE(restored);
  EXPECT_FALSE(restored->archived_at);
  // B was never archived; bringing it back is still accepted and moves nothing but modified_at, as
  // the comparison with expected shows.
  auto active = store_stack_unarchive(store(), b.id);
  ASSERT_TRUE(active);
  Stack expected = b;
  expected.modified_at = active->modified_at;
  EXPECT_EQ(*active, expected);
  EXPECT_GT(active->modified_at, b.modified_at);
  EXPECT_EQ(store_stack_unarchive(store(), "nope").error().code(), ErrorCode::not_found);
}

// The list must match the active set exactly, so a duplicate, a missing id, an archived id and an
// unknown id are each refused.
TEST_F(StacksTest, ReorderTakesExactlyTheActiveStacks) {
  const Stack a = make_stack("A");
  const Stack b = make_stack("B");
  const Stack c = make_stack("C");
  const Stack d = make_stack("D");
  ASSERT_TRUE(store_stack_archive(store(), d.id));
  const std::string exact = "stack_reorder must be given exactly the currently active stacks, no more and no fewer";
  struct Case {
    std::vector<std::string> ids;
    std::string sentence;
  };
  // {A, B, A} has the right length but is caught as a duplicate first. {A, B, unknown} has three
  // distinct ids like the active set, so only the membership check can refuse it.
  const Case cases[] = {
      {{a.id, b.id, a.id}, "stack_reorder was given the same stack id twice: " + a.id},
      {{a.id, b.id}, exact},
      {{a.id, b.id, c.id, d.id}, exact},
      {{a.id, b.id, "unknown"}, exact},
  };
  for (const auto& cs : cases) {
    auto r = store_stack_reorder(store(), cs.ids);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detail(), cs.sentence);
  }
  const std::vector<std::string> order = {c.id, a.id, b.id};
  ASSERT_TRUE(store_stack_reorder(store(), order));
  auto list = store_stack_list(store(), true);
  ASSERT_TRUE(list);
  std::vector<std::pair<std::string, double>> got;
  for (const auto& s : *list) got.emplace_back(s.name, s.sort);
  // The refused calls changed nothing, and the archived D keeps its original sort of 3, which
  // still puts it after the three reordered tabs.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"C", 0}, {"A", 1}, {"B", 2}, {"D", 3}}));
}

// The second call must find the first one's stack and add nothing.
TEST_F(StacksTest, FirstStackOnlyIntoAnEmptyTable) {
  ASSERT_TRUE(stacks_ensure_default(store()));
  ASSERT_TRUE(stacks_ensure_default(store()));
  auto list = store_stack_list(store(), true);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "Random");
  EXPECT_EQ((*list)[0].color, PaperColor::yellow);
  EXPECT_EQ((*list)[0].sort, 0.0);
  EXPECT_EQ(text("SELECT view_stamp FROM stacks"),
            stamp_to_column_text(stamp_new((*list)[0].created_at, store().device_id())));

  // With its only stack archived the table has no active tab but is not empty, so no second
  // default may appear.
  exec("UPDATE stacks SET archived_at = created_at");
  ASSERT_TRUE(stacks_ensure_default(store()));
  EXPECT_EQ(count("SELECT count(*) FROM stacks"), 1);
}

// Damages a stored row in several ways and checks which damage is read around and which fails the
// read.
TEST_F(StacksTest, RowsDecodeThemesLenientlyAndWordsStrictly) {
  const Stack a = make_stack("A");
  struct Case {
    const char* stored;
    std::optional<std::string> shown;
  };
  // Two retired ids map to their successors, valid ids pass unchanged, and ids with a capital, a
  // space or a trailing hyphen read as no theme.
  const Case cases[] = {{"polaroid", "snapshot"}, {"liquidglass", "glassy"}, {"admiral", "admiral"},
                        {"my-theme2", "my-theme2"}, {"Basic", std::nullopt}, {"a b", std::nullopt},
                        {"ends-", std::nullopt}};
  for (const auto& c : cases) {
    exec("UPDATE stacks SET theme = ?1 WHERE id = ?2", {c.stored, a.id});
    EXPECT_EQ(store_stack_get(store(), a.id)->theme, c.shown) << c.stored;
  }
  // Unreadable filters give the defaults and a claude value of 2 reads as off; neither makes the
  // stack unreadable.
  exec("UPDATE stacks SET filters = 'not json', claude = 2 WHERE id = ?1", {a.id});
  auto lenient = store_stack_get(store(), a.id);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->filters, StackFilters{});
  EXPECT_FALSE(lenient->claude);

  // The schema's CHECKs guard colour, view and sync; a bad time or sort still
  // fails the read, and one bad row fails the whole list.
  make_stack("B");
  // Each statement breaks one column that the schema lets through. Only A is damaged, yet the list
  // must fail too, although B is intact.
  for (const char* damage : {"UPDATE stacks SET created_at = 'yesterday' WHERE id = ?1",
                             "UPDATE stacks SET sort = 'x' WHERE id = ?1"}) {
    exec(damage, {a.id});
    auto r = store_stack_get(store(), a.id);
    ASSERT_FALSE(r) << damage;
    EXPECT_EQ(r.error().code(), ErrorCode::db);
    EXPECT_FALSE(store_stack_list(store(), true));
    // Repairs both columns, so the next statement is tested on its own and not on top of the
    // previous damage.
    exec("UPDATE stacks SET created_at = modified_at, sort = 0 WHERE id = ?1", {a.id});
  }
}

// The notes are inserted by SQL to set deleted_at and archived_at freely: n1 and n2 are live, n3
// is trashed and n4 archived.
TEST_F(StacksTest, CountsOnlyLiveNotes) {
  const Stack a = make_stack("A");
  const Stack b = make_stack("B");
  const Stack gone = make_stack("Gone");
  ASSERT_TRUE(store_stack_archive(store(), gone.id));
  const char* insert =
      "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at, deleted_at, archived_at) "
      "VALUES (?1, ?2, 't', 't', 't', ?3, ?4)";
  exec(insert, {"n1", a.id, std::nullopt, std::nullopt});
  exec(insert, {"n2", a.id, std::nullopt, std::nullopt});
  exec(insert, {"n3", a.id, "t", std::nullopt});
  exec(insert, {"n4", a.id, std::nullopt, "t"});
  exec(insert, {"n5", gone.id, std::nullopt, std::nullopt});
  auto active = stacks_list_with_counts(store(), false);
  ASSERT_TRUE(active) << active.error().display();
  ASSERT_EQ(active->size(), 2u);
  EXPECT_EQ((*active)[0].stack.id, a.id);
  // Of A's four notes only n1 and n2 count. B has none and must still be listed, with 0.
  EXPECT_EQ((*active)[0].notes, 2u);
  EXPECT_EQ((*active)[1].notes, 0u);
  auto all = stacks_list_with_counts(store(), true);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  // The count looks at the state of the note, not of its stack, so n5 counts although Gone is
  // archived.
  EXPECT_EQ((*all)[2].notes, 1u);
}

// Covers a match that differs in ASCII case, one that differs in an accented letter, and a new
// name that is not allowed.
TEST_F(StacksTest, TagFilterRetargetFoldsOnlyAsciiCase) {
  const Stack work = make_stack("W");
  const Stack accent = make_stack("E");
  const Stack other = make_stack("O");
  // The stored tag has spaces around it and sits beside an unknown member; the match must see
  // through the spaces and the rewrite must keep the member.
  exec("UPDATE stacks SET filters = ?1 WHERE id = ?2", {R"({"extra":true,"filter":"todo","tag":" WORK "})", work.id});
  exec("UPDATE stacks SET filters = ?1 WHERE id = ?2", {R"({"tag":"\u00c9t\u00e9"})", accent.id});
  exec("UPDATE stacks SET filters = ?1 WHERE id = ?2", {R"({"tag":"Home"})", other.id});
  auto retarget = [&](std::vector<std::string> old_names, std::string new_name) {
    auto r = store_write(store(), [&](Connection& c) { return stacks_retarget_tag_filters(c, old_names, new_name); });
    ASSERT_TRUE(r) << r.error().display();
  };
  retarget({"work", "\u00e9t\u00e9"}, "  Job ");
  EXPECT_EQ(text("SELECT filters FROM stacks WHERE id = ?1", {work.id}), R"({"extra":true,"filter":"todo","tag":"Job"})");
  // "Été" and "été" differ in a letter outside A-Z, so this stack is not matched and keeps its
  // tag.
  EXPECT_EQ(store_stack_get(store(), accent.id)->filters.tag, "\u00c9t\u00e9");
  // A rename of a tag is not an edit of the stack, so its modified_at must not move.
  EXPECT_EQ(store_stack_get(store(), work.id)->modified_at, work.modified_at);
  // HOME matches Home, but a name of 100 characters breaks the short-name rule. The tag is
  // therefore removed, which leaves an empty object.
  retarget({"HOME"}, std::string(100, 'x'));
  EXPECT_EQ(text("SELECT filters FROM stacks WHERE id = ?1", {other.id}), "{}");
}

}  // namespace
}  // namespace quillory
