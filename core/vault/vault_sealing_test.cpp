// Sealing notes into the Vault against a real store: what a seal leaves in
// every table, the checks that refuse a seal without writing anything, and
// the pictures and link titles that go with the plain body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/attachments/picture_test_fixture.h"
#include "core/attachments/picture_write.h"
#include "core/crypto/secret_bytes.h"
#include "core/hints/hints_json.h"
#include "core/notes/notes_test_fixture.h"
#include "core/store/old_bytes_test_support.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_seal.h"
#include "core/vault/vault_sealing.h"
#include "core/vault/vault_session.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::NotesTest;
using testing::fake_png;

constexpr const char* kSealingKeyId = "0123456789abcdef0123456789abcdef";

// Gives each test a store with a Vault header and an unlocked session whose key id matches it, so
// that vault_note_into_vault accepts the session. The key is random, so the tests compare opened
// text and not ciphertext.
class VaultSealingTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    // A header with the session's key id is all sealing reads of it; the
    // wrapped key and key check are never opened here.
    exec("INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, created_at, changed_at, "
         "key_id) VALUES (1, zeroblob(16), 8, 1, 1, zeroblob(60), zeroblob(40), ?1, ?1, ?2)",
         {time_format_stamp(time_now_ms()), kSealingKeyId});
    session_ = new_session(kSealingKeyId);
  }

  // Each call draws a fresh random key and asks for 60 minutes, the longest a session allows, so
  // the clock does not end it in the middle of a test.
  static std::shared_ptr<VaultSession> new_session(std::optional<std::string> key_id) {
    SecretBytes key(kVaultKeySize);
    // EXPECT and not ASSERT, because a gtest ASSERT needs a function that returns void.
    EXPECT_TRUE(vault_random_bytes(key.span()));
    return vault_session_new(std::move(key), std::move(key_id), time_now_ms(), 60);
  }

  NewNote new_note(std::string html) {
    NewNote n;
    n.html = std::move(html);
    return n;
  }

  // The sealed body or label of a note, opened with the session's key.
  std::string open_entry(const std::string& note_id, bool label) {
    auto r = store_read(store(), [&](Connection& c) {
      const char* sql = label ? "SELECT label_nonce, label_ct FROM vault_entries WHERE note_id = ?1"
                              : "SELECT nonce, ciphertext FROM vault_entries WHERE note_id = ?1";
      return core_result(query_row(c, sql, {note_id}, [](const Row& row) -> SqlResult<std::pair<Bytes, Bytes>> {
        return std::pair{*row.value(0)->as_bytes(), *row.value(1)->as_bytes()};
      }));
    });
    EXPECT_TRUE(r) << r.error().display();
    if (!r) return {};
    // Must be the same associated data the value was sealed with: the bare note id for a body, the
    // prefix and the note id for a label. With the other one the open fails its authentication and
    // the helper returns an empty string.
    const std::string ad = label ? std::string(kVaultLabelPrefix) + note_id : note_id;
    // A default VaultKeyRef names the current key, so this opens only what was sealed under the
    // session's own key.
    auto opened = vault_session_open(*session_, VaultKeyRef{}, ad, r->first, r->second);
    EXPECT_TRUE(opened) << opened.error().display();
    return opened ? std::string(opened->view()) : std::string();
  }

  // The field mask of each logged change of the note, in the order changes() gives them. Comparing
  // the whole list also catches an extra or a lost entry.
  std::vector<std::int64_t> masks(const std::string& note_id) {
    std::vector<std::int64_t> out;
    for (const auto& c : changes(note_id)) out.push_back(c.fields);
    return out;
  }

  std::shared_ptr<VaultSession> session_;
};

TEST_F(VaultSealingTest, CreatedSealedNoteKeepsOnlyCiphertextAndLabel) {
  NewNote n = new_note("<p>wifi password: hunter22 #home</p>");
  n.hashtags = true;  // asked for, yet a secret's words never become tags
  auto sealed = vault_create_sealed_note(store(), *session_, kStackA, n);
  ASSERT_TRUE(sealed) << sealed.error().display();

  EXPECT_EQ(sealed->kind, Kind::secret);
  EXPECT_FALSE(sealed->body.has_value());
  ASSERT_TRUE(sealed->vault_label.has_value());
  // Both words after the colon are masked with four dots each, though hunter22 has eight
  // characters and #home five, so the label does not show their length.
  EXPECT_EQ(*sealed->vault_label, "wifi password: •••• ••••");
  EXPECT_TRUE(sealed->tags.empty());  // the hashtag never became a tag

  const std::string& id = sealed->id;
  EXPECT_EQ(open_entry(id, false), "<p>wifi password: hunter22 #home</p>");
  EXPECT_EQ(open_entry(id, true), *sealed->vault_label);
  EXPECT_EQ(text("SELECT key_id FROM vault_entries WHERE note_id = ?1", {id}), kSealingKeyId);
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {id}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'hunter22'"), 0);
  EXPECT_EQ(text("SELECT hints FROM notes WHERE id = ?1", {id}), hints_to_json(Hints{}));
  // The creation, then the seal of the body.
  EXPECT_EQ(masks(id), (std::vector<std::int64_t>{511, 1}));
  EXPECT_EQ(text("SELECT vaulted_at FROM vault_entries WHERE note_id = ?1", {id}),
            text("SELECT modified_at FROM notes WHERE id = ?1", {id}));
}

TEST_F(VaultSealingTest, NothingIsCreatedWithoutTheCurrentKey) {
  struct Case {
    const char* name;
    std::shared_ptr<VaultSession> session;
  };
  auto locked = new_session(kSealingKeyId);
  // Its hour is still running, so the missing key alone refuses this session.
  vault_session_forget_key(*locked);
  // Unlocked two hours ago for 5 minutes, so it ran out 1 hour 55 minutes ago while its key is
  // still in the slot.
  auto expired = vault_session_new(SecretBytes(kVaultKeySize), std::string(kSealingKeyId), time_now_ms() - std::chrono::hours(2), 5);
  // The first two are stopped by vault_require_unlocked. The last two pass it, as they hold a key
  // and have time left, so their refusal comes from vault_note_into_vault after the note was
  // inserted, and the empty tables below show that the insert was rolled back.
  const std::vector<Case> cases = {
      {"locked", locked},
      {"run out", expired},
      {"other key", new_session("ffffffffffffffffffffffffffffffff")},
      {"no key id", new_session(std::nullopt)},
  };
  for (const Case& c : cases) {
    auto r = vault_create_sealed_note(store(), *c.session, kStackA, new_note("<p>pin 4242</p>"));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), ErrorCode::vault_locked) << c.name;
    EXPECT_EQ(rows_everywhere(), 0) << c.name;
    EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 0) << c.name;
  }
}

TEST_F(VaultSealingTest, SealingAnExistingNote) {
  Note detected = create("<p>door code 1234</p>");
  auto sealed = vault_seal_note(store(), *session_, detected.id, "  Front door  ");
  ASSERT_TRUE(sealed) << sealed.error().display();
  EXPECT_EQ(*sealed->vault_label, "Front door");
  EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {detected.id}), "Front door");
  EXPECT_EQ(masks(detected.id), (std::vector<std::int64_t>{511, 1}));

  // A second seal changes nothing.
  const std::int64_t before = count("SELECT count(*) FROM change_log");
  auto again = vault_seal_note(store(), *session_, detected.id, "Again");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), ErrorCode::already_vaulted);
  EXPECT_EQ(count("SELECT count(*) FROM change_log"), before);
  EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {detected.id}), "Front door");

  // A kind chosen by hand is recorded as changed too.
  NewNote manual = new_note("<p>just text</p>");
  manual.kind = Kind::todo;
  Note chosen = create(manual);
  ASSERT_TRUE(vault_seal_note(store(), *session_, chosen.id, "Chores"));
  // 129 is the 1 of the seal above plus 128 for the kind, which was not logged for the first note.
  EXPECT_EQ(masks(chosen.id), (std::vector<std::int64_t>{511, 129}));
}

// The plain body may leave old bytes in pages' unused space; the seal's write
// marks them for zeroing, which its own scrub does. A seal whose scrub never ran (the
// program stopped just after the write) is finished by the next lock's scrub.
TEST_F(VaultSealingTest, ASealMarksARewriteThatTheNextScrubDoes) {
  auto pending = [&] { return store_read(store(), [](Connection& c) { return store_rewrite_pending(c); }); };
  const std::string long_body = "<p>alarm code 9876 " + std::string(40'000, 'a') + "</p>";
  ASSERT_TRUE(vault_seal_note(store(), *session_, create(long_body).id, "Alarm"));
  // vault_seal_note ran its scrub after the commit, so the mark is already cleared.
  EXPECT_EQ(pending(), false);

  const std::string id = create(long_body).id;
  // The same write as in vault_seal_note but without after_scrub, which leaves the store as it
  // would be had the program stopped right after the commit.
  auto written = picture_write(store(), [&](Connection& conn, PictureFileWork& files) {
    return vault_note_into_vault(conn, *session_, store().device_id(), store().data_dir(), id, "Safe", true, files);
  });
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(pending(), true);
  const auto markers = testing::leave_old_bytes(store());
  // Proves first that the markers can be found on disk; otherwise the empty result at the end
  // could come from a search that finds nothing at all.
  ASSERT_FALSE(testing::markers_on_disk(store().database_path(), markers).empty());
  ASSERT_TRUE(store_optimize_and_checkpoint(store(), PageRewrite::when_pending));
  EXPECT_EQ(pending(), false);
  EXPECT_EQ(testing::markers_on_disk(store().database_path(), markers), std::vector<std::string>{});
}

TEST_F(VaultSealingTest, RefusalsLeaveTheNoteAsItWas) {
  Note note = create("<p>keep me</p>");
  struct Case {
    const char* name;
    std::string note_id;
    std::string label;
    ErrorCode code;
  };
  // Each case has one thing wrong: the first two use a real note and the last a valid label, so
  // each error code points to the intended check. Three spaces count as blank because labels are
  // trimmed.
  const std::vector<Case> cases = {
      {"blank label", note.id, "   ", ErrorCode::invalid_input},
      {"label of 81", note.id, std::string(81, 'x'), ErrorCode::invalid_input},
      {"unknown note", "01HZZZZZZZZZZZZZZZZZZZZZZZ", "Label", ErrorCode::not_found},
  };
  for (const Case& c : cases) {
    auto r = vault_seal_note(store(), *session_, c.note_id, c.label);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), c.code) << c.name;
  }
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {note.id}), 1);
  EXPECT_EQ(masks(note.id), (std::vector<std::int64_t>{511}));
}

TEST_F(VaultSealingTest, PicturesTravelInsideTheCiphertext) {
  auto here = attachment_add_accessor(store(), fake_png("here"));
  auto gone = attachment_add_accessor(store(), fake_png("gone"));
  ASSERT_TRUE(here && gone);
  Note note = create("<p>scan</p><img src=\"attachment://" + here->hash + "\"><img src=\"attachment://" +
                     gone->hash + "\">");
  const auto dir = attachments_dir_of(store().data_dir());
  // Only the file goes; the attachments row stays, so the seal meets a picture it knows of but
  // cannot read.
  std::filesystem::remove(*attachment_file_path(dir, gone->hash));

  auto sealed = vault_seal_note(store(), *session_, note.id, "Passport scan");
  ASSERT_TRUE(sealed) << sealed.error().display();
  const std::string html = open_entry(note.id, false);
  // The readable picture is carried as a data URI in the sealed body, so it opens with the note
  // after its own file is deleted.
  EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos) << html;
  EXPECT_EQ(html.find("attachment://" + here->hash), std::string::npos);
  EXPECT_NE(html.find("attachment://" + gone->hash), std::string::npos);

  // The inlined picture had no other note: its row and file are gone. The
  // missing one keeps its link so it can still arrive.
  EXPECT_EQ(count("SELECT count(*) FROM attachments WHERE hash = ?1", {here->hash}), 0);
  EXPECT_FALSE(std::filesystem::exists(*attachment_file_path(dir, here->hash)));
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE note_id = ?1", {note.id}), 1);
  EXPECT_EQ(text("SELECT hash FROM note_attachments WHERE note_id = ?1", {note.id}), gone->hash);
}

TEST_F(VaultSealingTest, APictureExpectedFromAnotherPcBlocksTheSeal) {
  const std::string hash(64, 'a');
  exec("INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, 'image/png', 10, ?2)",
       {hash, time_format_stamp(time_now_ms())});
  Note note = create("<p>x</p><img src=\"attachment://" + hash + "\">");
  // This row makes the difference from the missing picture in the test above: that one was not
  // expected and let the seal go through, this one must stop it.
  exec("INSERT INTO sync_expected (sha256, since) VALUES (?1, ?2)", {hash, time_format_stamp(time_now_ms())});

  auto r = vault_seal_note(store(), *session_, note.id, "Label");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::picture_on_another_pc);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {note.id}), 1);
}

TEST_F(VaultSealingTest, LinkTitlesOfTheSecretAreForgotten) {
  const std::string now = time_format_stamp(time_now_ms());
  // The first address is in the note as a link target, the second as bare text, and the third not
  // at all, so both ways of naming an address are covered.
  for (const char* url : {"https://bank.example/login", "https://other.example/", "https://kept.example/"}) {
    exec("INSERT INTO link_meta (url, domain, title, ok, fetched_at) VALUES (?1, 'd', 't', 1, ?2)", {url, now});
  }
  Note note = create("<p><a href=\"https://bank.example/login\">bank</a> and https://other.example/</p>");
  ASSERT_TRUE(vault_seal_note(store(), *session_, note.id, "Bank"));
  // group_concat joins the addresses of all rows left, so this one string proves that the first
  // two are gone and the third remains.
  EXPECT_EQ(text("SELECT group_concat(url) FROM link_meta"), "https://kept.example/");
}

}  // namespace
}  // namespace quillory
