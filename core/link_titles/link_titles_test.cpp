#include "core/link_titles/link_titles.h"

#include <gtest/gtest.h>

#include "core/notes/notes_test_fixture.h"
#include "core/store/stream/note_removal.h"

namespace quillory {
namespace {

using notes_test::kStackA;

class LinkTitlesTest : public notes_test::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    ASSERT_TRUE(set_link_titles_enabled(store(), true));
  }

  std::string link_note(const std::string& text) { return create("<p>" + text + "</p>").id; }

  LinkPreview preview(const std::string& id) {
    auto r = link_preview_read(store(), id);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : LinkPreview{};
  }

  void fetch_and_store(const std::string& id, const std::string& title) {
    auto url = link_title_fetch_target(store(), id);
    ASSERT_TRUE(url) << url.error().display();
    auto stored = link_title_store(store(), id, *url, title);
    ASSERT_TRUE(stored) << stored.error().display();
  }
};

TEST_F(LinkTitlesTest, SwitchReadsOffForDamagedValuesAndKeepsOtherMembers) {
  struct Case {
    const char* stored;
    bool on;
  } cases[] = {{"{\"enabled\":true}", true}, {"{\"enabled\":\"yes\"}", false}, {"[true]", false}, {"nope", false}};
  for (const Case& c : cases) {
    exec("UPDATE settings SET json=?1 WHERE key='linkTitles'", {c.stored});
    auto on = link_titles_enabled(store());
    ASSERT_TRUE(on);
    EXPECT_EQ(*on, c.on) << c.stored;
  }
  exec("UPDATE settings SET json='{\"keep\":1}' WHERE key='linkTitles'");
  ASSERT_TRUE(set_link_titles_enabled(store(), true));
  EXPECT_EQ(text("SELECT json FROM settings WHERE key='linkTitles'"), "{\"enabled\":true,\"keep\":1}");
}

TEST_F(LinkTitlesTest, StoresTheFirstLinksCleanedTitleAndPreviewsIt) {
  const std::string id = link_note("see https://example.com:8443/page and https://other.org");
  auto url = link_title_fetch_target(store(), id);
  ASSERT_TRUE(url) << url.error().display();
  EXPECT_EQ(*url, "https://example.com:8443/page");
  auto stored = link_title_store(store(), id, *url, "  The\t\nPage ");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (LinkPreview{true, "The Page"}));
  EXPECT_EQ(preview(id), (LinkPreview{true, "The Page"}));
  EXPECT_EQ(text("SELECT domain FROM link_meta"), "example.com:8443");

  auto blank = link_title_store(store(), id, *url, " \u200B ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().detail(), "This page has no readable title.");
}

TEST_F(LinkTitlesTest, RefusesWhenOffChangedOrWithoutAUsableLink) {
  const std::string id = link_note("go to https://example.com/a");
  const std::string plain = link_note("no link in here");
  auto changed = link_title_store(store(), id, "https://example.com/b", "Title");
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().code(), ErrorCode::not_found);
  auto none = link_title_fetch_target(store(), plain);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), ErrorCode::not_found);
  EXPECT_EQ(preview(plain), (LinkPreview{true, std::nullopt}));

  const std::vector<std::string> ids{id};
  ASSERT_TRUE(note_trash_accessor(store(), ids));
  EXPECT_EQ(link_title_fetch_target(store(), id).error().code(), ErrorCode::not_found);

  ASSERT_TRUE(set_link_titles_enabled(store(), false));
  auto off = link_title_fetch_target(store(), plain);
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().detail(), "Turn on link titles first.");
  EXPECT_EQ(preview(plain), (LinkPreview{false, std::nullopt}));
}

// Such a link goes to the fetch, which answers it with its own refusal; the
// store never keeps it.
TEST_F(LinkTitlesTest, LinksWithCredentialsAreHandedOnButNeverStored) {
  const std::string id = link_note("admin https://admin:hunter2@example.com:8080/x");
  auto target = link_title_fetch_target(store(), id);
  ASSERT_TRUE(target) << target.error().display();
  EXPECT_EQ(*target, "https://admin:hunter2@example.com:8080/x");
  auto stored = link_title_store(store(), id, *target, "Admin");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(count("SELECT count(*) FROM link_meta"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM link_title_refs"), 0);
  EXPECT_EQ(preview(id), (LinkPreview{true, std::nullopt}));
}

TEST_F(LinkTitlesTest, SharedRowsGoWithTheirLastReferenceAndEditsOrSwitchingOffDropTitles) {
  const std::string a = link_note("https://shared.example/x");
  const std::string b = link_note("again https://shared.example/x");
  fetch_and_store(a, "Shared");
  fetch_and_store(b, "Shared");
  EXPECT_EQ(count("SELECT count(*) FROM link_meta"), 1);

  NotePatch edit;
  edit.html = "<p>https://shared.example/x edited</p>";
  ASSERT_TRUE(note_update_accessor(store(), a, edit));
  EXPECT_EQ(preview(a), (LinkPreview{true, std::nullopt}));
  EXPECT_EQ(preview(b), (LinkPreview{true, "Shared"}));
  EXPECT_EQ(count("SELECT count(*) FROM link_meta"), 1);

  const std::vector<std::string> ids{b};
  ASSERT_TRUE(note_purge_accessor(store(), ids));
  EXPECT_EQ(count("SELECT count(*) FROM link_meta"), 0);

  fetch_and_store(a, "Back");
  ASSERT_TRUE(set_link_titles_enabled(store(), false));
  ASSERT_TRUE(set_link_titles_enabled(store(), true));
  EXPECT_EQ(count("SELECT count(*) FROM link_meta") + count("SELECT count(*) FROM link_title_refs"), 0);
  EXPECT_EQ(preview(a), (LinkPreview{true, std::nullopt}));
}

}  // namespace
}  // namespace quillory
