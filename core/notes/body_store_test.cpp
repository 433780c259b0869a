#include <gtest/gtest.h>

#include <string>

#include "core/store/clock.h"
#include "core/notes/body_load.h"
#include "core/notes/body_store.h"
#include "core/store/change_log/change_log.h"
#include "core/notes/note_load.h"
#include "core/notes/notes_test_fixture.h"

namespace quillory::notes_test {
namespace {

const std::string kStored(64, 'a');
const std::string kAwaited(64, 'b');
const std::string kUnknown(64, 'c');

std::string img(const std::string& hash) { return "<img src=\"attachment://" + hash + "\">"; }

class BodyStoreTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    exec("INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, 'image/png', 10, "
         "'2026-01-01T00:00:00.000Z')",
         {kStored});
    exec("INSERT INTO sync_expected (sha256, since) VALUES (?1, '2026-01-01T00:00:00.000Z')", {kAwaited});
  }

  template <class F>
  auto write(F&& body) {
    return store_write(store(), [&](Connection& c) { return body(c); });
  }
};

TEST_F(BodyStoreTest, PictureCheckKeepsStoredAndAwaitedPicturesOnly) {
  Note n = create("<p>pictures</p>");
  auto body = write([&](Connection& c) {
    return store_body_write(c, n.id, "<p>x</p>" + img(kStored) + img(kAwaited) + img(kUnknown));
  });
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(body->attachment_refs, (std::vector<std::string>{kStored, kAwaited}));
  EXPECT_EQ(body->html.find(kUnknown), std::string::npos);
  EXPECT_EQ(text("SELECT attachment_refs FROM bodies WHERE note_id = ?1", {n.id}),
            "[\"" + kStored + "\",\"" + kAwaited + "\"]");
  // Only the stored picture can be linked.
  EXPECT_EQ(text("SELECT group_concat(hash) FROM note_attachments WHERE note_id = ?1", {n.id}), kStored);

  auto loaded = store_note_get(store(), n.id);
  ASSERT_TRUE(loaded && loaded->body);
  EXPECT_EQ(loaded->body->expected, std::vector<std::string>{kAwaited});
}

TEST_F(BodyStoreTest, RewritingMarksClaudeTextStaleAndKeepsOneRow) {
  Note n = create("<p>same</p>");
  ASSERT_EQ(count("SELECT claude_mask FROM bodies WHERE note_id = ?1", {n.id}), 7);
  ASSERT_TRUE(write([&](Connection& c) { return store_body_write(c, n.id, "<p>same</p>"); }));
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {n.id}), 1);
  EXPECT_TRUE(scalar("SELECT claude_mask FROM bodies WHERE note_id = ?1", {n.id}).is_null());
  EXPECT_EQ(text("SELECT claude_text FROM bodies WHERE note_id = ?1", {n.id}), "same");
  EXPECT_EQ(text("SELECT attachment_refs FROM bodies WHERE note_id = ?1", {n.id}), "[]");
}

TEST_F(BodyStoreTest, BodyChangeRedetectsOnlyADetectedKind) {
  NewNote manual;
  manual.html = "<p>plain words</p>";
  manual.kind = Kind::prompt;
  Note chosen = create(manual);
  Note detected = create("<p>plain words</p>");
  ASSERT_EQ(detected.kind, Kind::note);
  for (const Note* n : {&chosen, &detected}) {
    ASSERT_TRUE(write([&](Connection& c) -> Status {
      auto b = store_body_write(c, n->id, "<p>https://example.com/x</p>");
      if (!b) return fail(b.error());
      return store_note_after_body_change(c, n->id, *b);
    }));
  }
  auto after = notes_by_ids_accessor(store(), std::vector<std::string>{chosen.id, detected.id});
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[0].kind, Kind::prompt);
  EXPECT_EQ((*after)[0].hints.urls.size(), 1u);
  EXPECT_EQ((*after)[1].kind, Kind::link);

  auto gone = write([&](Connection& c) {
    PreparedBody b;
    return store_note_after_body_change(c, "01HNOSUCHNOTE0000000000000", b);
  });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code(), ErrorCode::not_found);
}

TEST_F(BodyStoreTest, LoadingRewritesABodyTheSanitiserWouldChange) {
  Note n = create("<p>hello</p>");
  const std::string touched = text("SELECT touched_at FROM notes WHERE id = ?1", {n.id});
  const std::string stale = "<p>hello<script>x()</script></p>" + img(kUnknown) + img(kAwaited);
  exec("UPDATE bodies SET html = ?1, attachment_refs = '[]' WHERE note_id = ?2", {stale, n.id});

  auto loaded = store_note_get(store(), n.id);
  ASSERT_TRUE(loaded && loaded->body) << (loaded ? "no body" : loaded.error().display());
  EXPECT_EQ(loaded->body->html.find("script"), std::string::npos);
  EXPECT_EQ(loaded->body->html.find(kUnknown), std::string::npos);
  EXPECT_EQ(loaded->body->expected, std::vector<std::string>{kAwaited});
  EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {n.id}), loaded->body->html);

  auto log = changes(n.id);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].fields, 1);
  EXPECT_EQ(log[1].modified_at, time_format_stamp(loaded->modified_at));
  EXPECT_EQ(loaded->body_stamp, stamp_new(loaded->modified_at, device()));
  EXPECT_EQ(text("SELECT touched_at FROM notes WHERE id = ?1", {n.id}), touched);

  // Loading again finds the stored form and writes nothing.
  ASSERT_TRUE(store_note_get(store(), n.id));
  EXPECT_EQ(changes(n.id).size(), 2u);
}

// Bodies an earlier sanitiser stored in a form that kept changing on every
// pass: each is rewritten on its first load and then left alone.
TEST_F(BodyStoreTest, ABodyInADriftingStoredFormIsRewrittenOnce) {
  const std::string drifting[] = {
      "\xEF\xBB\xBFx",
      "<ul><li><table><li>x</li></table></li></ul>",
      "<h1><table><h2>x</h2></table></h1>",
  };
  for (const std::string& stale : drifting) {
    SCOPED_TRACE(stale);
    Note n = create("<p>before</p>");
    exec("UPDATE bodies SET html = ?1 WHERE note_id = ?2", {stale, n.id});
    auto first = store_note_get(store(), n.id);
    ASSERT_TRUE(first && first->body);
    EXPECT_EQ(changes(n.id).size(), 2u);
    const std::string stored = text("SELECT html FROM bodies WHERE note_id = ?1", {n.id});
    EXPECT_EQ(stored, first->body->html);
    for (int i = 0; i < 2; ++i) {
      auto again = store_note_get(store(), n.id);
      ASSERT_TRUE(again && again->body);
      EXPECT_EQ(again->body->html, stored);
    }
    EXPECT_EQ(changes(n.id).size(), 2u);
  }
}

TEST_F(BodyStoreTest, ABodyLoadedBeforeStillLosesAPictureThatWentAway) {
  Note n = create("<p>with picture</p>" + img(kStored));
  for (int i = 0; i < 2; ++i) {
    auto loaded = store_note_get(store(), n.id);
    ASSERT_TRUE(loaded && loaded->body);
    EXPECT_EQ(loaded->body->attachment_refs, std::vector<std::string>{kStored});
  }
  EXPECT_EQ(changes(n.id).size(), 1u);

  exec("DELETE FROM attachments WHERE hash = ?1", {kStored});
  auto after = store_note_get(store(), n.id);
  ASSERT_TRUE(after && after->body);
  EXPECT_TRUE(after->body->attachment_refs.empty());
  EXPECT_EQ(after->body->html.find(kStored), std::string::npos);
  EXPECT_EQ(changes(n.id).size(), 2u);
}

TEST_F(BodyStoreTest, BodiesLoadSkipsNotesWithoutABody) {
  Note n = create("<p>kept</p>");
  exec("DELETE FROM bodies WHERE note_id = ?1", {n.id});
  std::vector<std::string> ids{n.id};
  auto bodies = write([&](Connection& c) { return store_bodies_load(c, device(), ids); });
  ASSERT_TRUE(bodies);
  EXPECT_TRUE(bodies->empty());
}

TEST_F(BodyStoreTest, ChangeLogRowsAndTheirStacks) {
  add_stack(kStackB, "drive");
  Note n = create("<p>moving</p>", kStackB);
  const auto body_stamp = text("SELECT body_stamp FROM notes WHERE id = ?1", {n.id});

  // A delete row is a tombstone only: the body stamp stays.
  ASSERT_TRUE(write([&](Connection& c) {
    return change_log_insert(c, n.id, kStackB, ChangeOp::remove, change_fields::all, device(), time_now_ms());
  }));
  EXPECT_EQ(text("SELECT body_stamp FROM notes WHERE id = ?1", {n.id}), body_stamp);
  EXPECT_EQ(changes(n.id).back().op, "delete");

  // Leaving a synced stack for one that is not: the rows stay to be sent.
  auto kept = write([&](Connection& c) { return change_log_move_stack(c, n.id, kStackB, kStackA); });
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, 0);
  // The other way they follow the note.
  exec("UPDATE change_log SET stack_id = ?1", {kStackA});
  auto moved = write([&](Connection& c) { return change_log_move_stack(c, n.id, kStackA, kStackB); });
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 2);

  auto gone = write([&](Connection& c) {
    return change_log_record_note(c, device(), "01HNOSUCHNOTE0000000000000", change_fields::pin, time_now_ms(),
                                  NoteStamping::modified_and_touched);
  });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code(), ErrorCode::not_found);
}

}  // namespace
}  // namespace quillory::notes_test
