// Picture links changed outside a body write.
#include "core/store/notes/note_attachment_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

// Each hash repeats one digit 64 times, so its first character is enough to tell it apart in
// links_of.
const std::string kH1(64, '1');
const std::string kH2(64, '2');
const std::string kH3(64, '3');

// Stores three pictures for each test to link. The helpers write a body's references and the link
// rows separately, so a test can make the two disagree.
class NoteAttachmentLinksTest : public notes_test::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    for (const std::string& h : {kH1, kH2, kH3}) {
      exec("INSERT INTO attachments (hash, mime, bytes, created_at) "
           "VALUES (?1, 'image/png', 1, '2026-01-01T00:00:00.000Z')",
           {h});
    }
  }

  // A note whose body lists `refs` (a JSON text, or anything else as stored).
  std::string note_with_refs(const std::string& refs) {
    // Only the reference text of the new body is replaced; no link is made here, so a test adds
    // those it needs with link.
    const std::string id = create("<p>x</p>").id;
    exec("UPDATE bodies SET attachment_refs = ?1 WHERE note_id = ?2", {refs, id});
    return id;
  }
  void link(const std::string& note_id, const std::string& hash) {
    exec("INSERT INTO note_attachments (note_id, hash) VALUES (?1, ?2)", {note_id, hash});
  }
  // The note's linked hashes, in order, as one text.
  std::string links_of(const std::string& note_id) {
    // Joins the first digit of each hash: links to kH1 and kH3 read "13". With no links
    // group_concat gives NULL, which coalesce turns into the empty text.
    return text("SELECT coalesce(group_concat(substr(hash, 1, 1), ''), '') FROM "
                "(SELECT hash FROM note_attachments WHERE note_id = ?1 ORDER BY hash)",
                {note_id});
  }
  template <class F>
  void write(F&& body) {
    // The lambda names Status as its return type, so a body may either return a status directly or
    // leave early through the TRY macros.
    auto r = store_write(store(), [&](Connection& c) -> Status { return body(c); });
    // A failed assertion leaves only this helper, so the test goes on to its own checks.
    ASSERT_TRUE(r) << r.error().display();
  }
};

TEST_F(NoteAttachmentLinksTest, UnlinkExceptKeepsTheListedPicturesOfThatNoteOnly) {
  const std::string a = note_with_refs("[]");
  const std::string b = note_with_refs("[]");
  for (const std::string& h : {kH1, kH2, kH3}) link(a, h);
  // The second note shares a picture that the first one loses, which shows that the delete is
  // bound to the note id.
  link(b, kH1);
  const std::vector<std::string> kept{kH2};
  write([&](Connection& c) { return note_attachments_unlink_except(c, a, kept); });
  EXPECT_EQ(links_of(a), "2");
  EXPECT_EQ(links_of(b), "1");

  // An empty list keeps nothing, so the last link goes as well.
  write([&](Connection& c) { return note_attachments_unlink_except(c, a, {}); });
  EXPECT_EQ(links_of(a), "");
}

TEST_F(NoteAttachmentLinksTest, UnlinkPictureRemovesItFromEveryNote) {
  const std::string a = note_with_refs("[]");
  const std::string b = note_with_refs("[]");
  link(a, kH1);
  link(a, kH2);
  link(b, kH1);
  write([&](Connection& c) { return note_attachments_unlink_picture(c, kH1); });
  EXPECT_EQ(links_of(a), "2");
  EXPECT_EQ(links_of(b), "");
}

TEST_F(NoteAttachmentLinksTest, UnreferencedLinksGoOnlyWhereABodyListsItsPictures) {
  const std::string listed = note_with_refs("[\"" + kH1 + "\"]");
  const std::string damaged = note_with_refs("not json");
  const std::string sealed = note_with_refs("[]");
  // Without a row in bodies the note has no references to compare with, which is not the same as
  // the empty list "[]" that would cost it every link.
  exec("DELETE FROM bodies WHERE note_id = ?1", {sealed});
  link(listed, kH1);
  link(listed, kH2);
  link(damaged, kH3);
  link(sealed, kH3);

  // No count can be -1, so a 1 below must come from the call.
  std::int64_t removed = -1;
  write([&](Connection& c) -> Status {
    QUILLORY_TRY_ASSIGN(removed, note_attachments_unlink_unreferenced(c));
    return {};
  });
  // The one link to go is kH2 of the first note, whose body lists kH1 alone. The damaged text
  // fails json_valid and the sealed note has no body row, so both keep kH3.
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(links_of(listed), "1");
  EXPECT_EQ(links_of(damaged), "3");
  EXPECT_EQ(links_of(sealed), "3");
}

TEST_F(NoteAttachmentLinksTest, ALatePictureIsLinkedToTheBodiesThatNameIt) {
  // This body names two pictures but only kH1 arrives, so the expected links are "1" and not "12".
  const std::string waiting = note_with_refs("[\"" + kH1 + "\",\"" + kH2 + "\"]");
  const std::string other = note_with_refs("[\"" + kH2 + "\"]");
  for (int i = 0; i < 2; ++i) {  // a second arrival changes nothing
    write([&](Connection& c) { return note_attachments_link_referring_bodies(c, kH1); });
    EXPECT_EQ(links_of(waiting), "1");
    EXPECT_EQ(links_of(other), "");
  }
}

}  // namespace
}  // namespace quillory
