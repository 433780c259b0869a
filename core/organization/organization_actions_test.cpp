/*
 * Runs apply and dismiss against a store with notes, tags and stacks set up so that a given
 * suggestion is, or is not, offered. Each test sets up its rows, calls an action and reads the
 * tables directly. Refusals are told apart by their detail text, since several share one error
 * code.
 */
#include "core/organization/organization_actions.h"

#include <gtest/gtest.h>

#include "core/organization/organization_test_fixture.h"
#include "core/organization/organization_settings.h"

namespace quillory::organisation_test {
namespace {

using std::chrono::days;

// Apply and dismiss work at the real current time, so the fixture's notes
// are dated relative to the wall clock here.
class OrganisationActionsTest : public OrganisationTest {
 protected:
  // The stamp has the stored text form, so it can be written into a column and compared there.
  std::string real_ago(days d) { return time_format_stamp(time_now_ms() - d); }

  // Forty-five days lie well past the 30-day limit for stale notes, so a slow run cannot tip the
  // result.
  void stale(const std::string& id) {
    exec("UPDATE notes SET touched_at=?1, created_at=?1 WHERE id=?2", {real_ago(days{45}), id});
  }

  // Sorted by name, so the expected lists do not depend on the order in which tags were added.
  std::vector<std::string> tag_names(const std::string& note_id) {
    auto r = store_read(store(), [&](Connection& c) {
      return core_result(query_rows(c,
                                    "SELECT t.name FROM note_tags nt JOIN tags t ON t.id=nt.tag_id "
                                    "WHERE nt.note_id=?1 ORDER BY t.name",
                                    {note_id}, rows::text0));
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::vector<std::string>{};
  }
};

TEST_F(OrganisationActionsTest, ApplyingATagKeepsExistingTagsAndLogsTheChange) {
  note("N1", "ring the dentist on monday");
  tag("N1", "T1", "health");
  // The second note is what brings the tag "dentist" into the store. The word is in N1's text, so
  // N1 is offered that tag.
  note("N2", "other", 1);
  tag("N2", "T2", "dentist");
  // Counted after the set-up, so a higher count later can only come from the apply.
  const auto before = changes("N1").size();
  ASSERT_TRUE(organization_hint_apply(store(), kStackA, "N1", OrganizationKind::tag, "dentist"));
  EXPECT_EQ(tag_names("N1"), (std::vector<std::string>{"dentist", "health"}));
  EXPECT_GT(changes("N1").size(), before);

  // Applied already: the suggestion is gone.
  auto again = organization_hint_apply(store(), kStackA, "N1", OrganizationKind::tag, "dentist");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(again.error().detail(), "suggestion is no longer available");
}

TEST_F(OrganisationActionsTest, ApplyingAStackHintMovesTheNote) {
  // The note's text matches the stack through its name, "Recipes", while the suggestion is applied
  // by the id S1.
  add_stack_named("S1", "Recipes", 1);
  note("N1", "pasta recipes");
  ASSERT_TRUE(organization_hint_apply(store(), kStackA, "N1", OrganizationKind::stack, "S1"));
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id='N1'"), "S1");
}

TEST_F(OrganisationActionsTest, ApplyingStaleArchivesAndDuplicatesNeedReview) {
  note("N1", "plain");
  stale("N1");
  ASSERT_TRUE(organization_hint_apply(store(), kStackA, "N1", OrganizationKind::stale, ""));
  EXPECT_NE(text("SELECT archived_at FROM notes WHERE id='N1'"), "<null>");

  // Two words are too few for the similar rule, which needs five, so only an equal body hash can
  // link these notes. The suggestion falls on D2 because its id is the higher one.
  note("D1", "same words", 5, kStackA, "h");
  note("D2", "same words", 0, kStackA, "h");
  auto dup = organization_hint_apply(store(), kStackA, "D2", OrganizationKind::duplicate, "D1");
  ASSERT_FALSE(dup);
  // This message also proves the suggestion was offered, since the check for that comes first and
  // answers differently.
  EXPECT_EQ(dup.error().detail(), "duplicates need review");
  EXPECT_EQ(text("SELECT archived_at FROM notes WHERE id='D2'"), "<null>");
}

TEST_F(OrganisationActionsTest, RefusesSuggestionsThatAreDismissedSwitchedOffOrNeverOffered) {
  note("N1", "plain");
  stale("N1");
  note("N2", "plain too", 1);
  stale("N2");
  ASSERT_TRUE(organization_hint_dismiss(store(), "N1", OrganizationKind::stale, ""));
  // Only `archive` is set in the patch, and that switch covers both stale and done suggestions.
  OrganizationSettingsPatch archive_off;
  archive_off.archive = false;
  ASSERT_TRUE(organization_settings_save(store(), archive_off));
  struct Case {
    const char* note;
    OrganizationKind kind;
    const char* target;
  } cases[] = {
      {"N1", OrganizationKind::stale, ""},      // dismissed
      {"N2", OrganizationKind::stale, ""},      // archive suggestions off
      {"N2", OrganizationKind::tag, "nothing"}, // never offered
  };
  for (const Case& c : cases) {
    auto r = organization_hint_apply(store(), kStackA, c.note, c.kind, c.target);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detail(), "suggestion is no longer available");
  }
  // None of the refused calls may have archived anything on its way out.
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE archived_at IS NOT NULL"), 0);
}

TEST_F(OrganisationActionsTest, DismissRenewsOneRowAndRefusesTrashedNotes) {
  note("N1", "plain");
  ASSERT_TRUE(organization_hint_dismiss(store(), "N1", OrganizationKind::tag, "x"));
  // Backdated so that the renewal shows: the second dismissal must replace this stamp, not leave
  // it or add a row.
  exec("UPDATE organization_dismissals SET dismissed_at='2000-01-01T00:00:00.000Z'");
  ASSERT_TRUE(organization_hint_dismiss(store(), "N1", OrganizationKind::tag, "x"));
  EXPECT_EQ(count("SELECT count(*) FROM organization_dismissals"), 1);
  // A text comparison is enough, because the stamps begin with the year.
  EXPECT_GT(text("SELECT dismissed_at FROM organization_dismissals"), "2020");

  exec("UPDATE notes SET deleted_at='2026-01-01T00:00:00.000Z' WHERE id='N1'");
  // One note is in the Trash and one never existed; both must answer alike.
  for (const char* id : {"N1", "NOPE"}) {
    auto r = organization_hint_dismiss(store(), id, OrganizationKind::stale, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), ErrorCode::not_found);
  }
}

}  // namespace
}  // namespace quillory::organisation_test
