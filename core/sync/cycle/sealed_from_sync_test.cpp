// Sealed and withdrawn bodies from another PC against a real store: the Vault
// entry and its label, the stamp, the plain content that goes, and the note
// that a withdrawn body removes.
#include "core/sync/cycle/sealed_from_sync.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/store/records/stamp_json.h"
#include "core/sync/cycle/sync_write_test_fixture.h"

namespace quillory {
namespace {

using sync_write_test::other_stamp;
using sync_write_test::SyncWriteTest;

// The key id, nonces and body ciphertext are filler (32 characters, then 12, 20 and 12 bytes).
// That is enough because a sealed body is stored without being opened; the label ciphertext is the
// part the tests vary.
SealedBody sealed_with_label(std::vector<std::uint8_t> label_ct) {
  SealedBody s;
  s.key_id = std::string(32, 'a');
  s.nonce = std::vector<std::uint8_t>(12, 1);
  s.ciphertext = std::vector<std::uint8_t>(20, 2);
  s.label_nonce = std::vector<std::uint8_t>(12, 3);
  s.label_ct = std::move(label_ct);
  return s;
}

// The functions under test open no transaction of their own, so the two helpers call them through
// in_write.
class SealedFromSyncTest : public SyncWriteTest {
 protected:
  // The row is passed separately from what the store holds, so a test can hand in null or an
  // altered copy and see which of the two an effect depends on.
  Result<bool> seal(const std::string& id, const LocalNoteRow* row, const SealedBody& sealed,
                    const std::optional<Stamp>& stamp) {
    return in_write(
        [&](Connection& c) { return sync_vault_entry_write(c, store().data_dir(), id, row, sealed, stamp); });
  }
  Result<bool> withdraw(const std::string& id, const LocalNoteRow* row) {
    return in_write([&](Connection& c) { return sync_body_withdraw(c, store().data_dir(), row, id); });
  }
  // Puts an earlier seal in place directly, with a plain label beside its ciphertext. The nonces
  // and body ciphertext are single zero bytes because the tests look at the label and its
  // ciphertext alone.
  void add_entry(const std::string& id, const std::string& label, const std::vector<std::uint8_t>& label_ct) {
    exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at, key_id, label_nonce, label_ct) "
         "VALUES (?1, ?2, x'00', x'00', '2026-01-01T00:00:00.000Z', 'k', x'00', ?3)",
         {id, label, Bytes(label_ct)});
  }
};

// The incoming body carries its label encrypted, so equal ciphertext is the sole sign that the
// known plain label still fits. With {1, 2} stored and {1, 3} arriving, one changed byte is enough
// to drop "Groceries", which might otherwise name the note wrongly.
TEST_F(SealedFromSyncTest, ThePlainLabelSurvivesOnlyAnUnchangedLabelCiphertext) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> stored_ct;  // none: no entry yet
    std::vector<std::uint8_t> incoming_ct;
    const char* want;
  };
  const Case cases[] = {
      {"same label ciphertext", std::vector<std::uint8_t>{1, 2}, {1, 2}, "Groceries"},
      {"relabelled", std::vector<std::uint8_t>{1, 2}, {1, 3}, "Sealed note"},
      {"no entry yet", std::nullopt, {1, 2}, "Sealed note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    if (c.stored_ct) add_entry(n.id, "Groceries", *c.stored_ct);
    auto r = seal(n.id, nullptr, sealed_with_label(c.incoming_ct), other_stamp(1));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {n.id}), c.want);
    // The incoming ciphertext must be stored in all three cases, also where the plain label is
    // kept, since the next arrival is compared with it.
    EXPECT_EQ(scalar("SELECT label_ct FROM vault_entries WHERE note_id = ?1", {n.id}), SqlValue(Bytes(c.incoming_ct)));
  }
}

TEST_F(SealedFromSyncTest, TheEntryIsDatedByTheBodyStampOrNow) {
  struct Case {
    const char* name;
    std::optional<Stamp> stamp;
  };
  for (const Case& c : {Case{"stamped", other_stamp(7)}, Case{"unstamped", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    // Taken before the seal, so that an unstamped entry's date can be bracketed between this time
    // and one read afterwards. Both checks compare texts and so rely on formatted times sorting in
    // time order.
    const std::string before = time_format_stamp(time_now_ms());
    auto r = seal(n.id, nullptr, sealed_with_label({9}), c.stamp);
    ASSERT_TRUE(r) << r.error().display();
    const std::string vaulted = text("SELECT vaulted_at FROM vault_entries WHERE note_id = ?1", {n.id});
    if (c.stamp) {
      EXPECT_EQ(vaulted, time_format_stamp(c.stamp->hlc));
      // One stamp feeds two places: its time becomes the entry's date, and the whole stamp goes
      // into the note's body_stamp.
      EXPECT_EQ(text("SELECT body_stamp FROM notes WHERE id = ?1", {n.id}), stamp_to_column_text(*c.stamp));
    } else {
      EXPECT_LE(before, vaulted);
      EXPECT_LE(vaulted, time_format_stamp(time_now_ms()));
      // The current time dates the entry but must not turn into a stamp: without one from the
      // other PC, the note's body_stamp is null.
      EXPECT_TRUE(scalar("SELECT body_stamp FROM notes WHERE id = ?1", {n.id}).is_null());
    }
    EXPECT_EQ(text("SELECT key_id FROM vault_entries WHERE note_id = ?1", {n.id}), std::string(32, 'a'));
  }
}

// The answer follows the row passed in, while the removal follows the store. In the second case
// html is cleared in the copy alone, so false comes back although the stored body existed, and
// that body must be gone all the same.
TEST_F(SealedFromSyncTest, ASealedBodyTakesThePlainContentAway) {
  struct Case {
    const char* name;
    bool row_has_html;
    bool want;
  };
  for (const Case& c : {Case{"row with html", true, true}, Case{"row without html", false, false}}) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    LocalNoteRow row = row_of(n);
    if (!c.row_has_html) row.html.reset();
    auto r = seal(n.id, &row, sealed_with_label({9}), other_stamp(1));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.want);
    EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {n.id}), 0);
    EXPECT_EQ(text("SELECT kind FROM notes WHERE id = ?1", {n.id}), "secret");
  }
}

// Covers the null row as well as the two kinds of row. As above, clearing html in the copy changes
// the answer but not the removal.
TEST_F(SealedFromSyncTest, AWithdrawnBodyRemovesTheNote) {
  struct Case {
    const char* name;
    bool has_row, row_has_html;
    bool want;
  };
  const Case cases[] = {
      {"plain note", true, true, true},
      {"note without plain body", true, false, false},
      {"no row", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    LocalNoteRow row = row_of(n);
    if (!c.row_has_html) row.html.reset();
    auto r = withdraw(n.id, c.has_row ? &row : nullptr);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.want);
    // With a row, both the note and its change-log rows go, leaving 0. Without one nothing may be
    // touched, so the note is still there together with the one change-log row it had from being
    // created.
    const std::int64_t left = c.has_row ? 0 : 1;
    EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = ?1", {n.id}), left);
    EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1", {n.id}), left);
  }
}

// The mark sits on the picture's own row in attachments, so it can be read after the note is gone.
// The references have to be read before the body is removed, or there would be nothing left to say
// which pictures to mark.
TEST_F(SealedFromSyncTest, WithdrawingMarksThePlainBodysPicturesForTheDrives) {
  Note n = create("<p>hello</p>");
  const std::string hash(64, 'c');
  exec("INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, 'image/png', 1, "
       "'2026-01-01T00:00:00.000Z')",
       {hash});
  // The html names no picture, so the reference is written straight into the stored list, which is
  // where the withdrawal has to find it.
  exec("UPDATE bodies SET attachment_refs = json_array(?1) WHERE note_id = ?2", {hash, n.id});
  LocalNoteRow row = row_of(n);
  auto r = withdraw(n.id, &row);
  ASSERT_TRUE(r) << r.error().display();
  // This reads the value of the in_sealed_note column, not a number of rows: 1 means marked.
  EXPECT_EQ(count("SELECT in_sealed_note FROM attachments WHERE hash = ?1", {hash}), 1);
}

// A list that does not read as texts gives an empty result and no error, so one damaged row does
// not fail the caller. The list is taken whole or not at all: ["a",1] gives nothing rather than
// "a".
TEST_F(SealedFromSyncTest, AttachmentRefsReadAsAListOfTextsOrNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // none: no body row
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"list of texts", R"(["a","b"])", {"a", "b"}},
      {"empty list", "[]", {}},
      {"not a list", R"({"a":1})", {}},
      {"list with a number", R"(["a",1])", {}},
      {"not JSON", "[", {}},
      {"no body row", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    if (c.stored) {
      exec("UPDATE bodies SET attachment_refs = ?1 WHERE note_id = ?2", {*c.stored, n.id});
    } else {
      // The note itself stays; it merely has no body row, which must read the same as an empty
      // list.
      exec("DELETE FROM bodies WHERE note_id = ?1", {n.id});
    }
    auto refs = store_read(store(), [&](Connection& conn) { return body_attachment_refs_read(conn, n.id); });
    ASSERT_TRUE(refs) << refs.error().display();
    EXPECT_EQ(*refs, c.want);
  }
}

}  // namespace
}  // namespace quillory
