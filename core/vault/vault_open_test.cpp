// Reading and unsealing sealed notes against a real store: under the current
// and a retired key, with pictures and keyed chunk hashes; and what a seal
// leaves on disk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "core/attachments/attachment_transactions.h"
#include "core/attachments/base64.h"
#include "core/attachments/picture_test_fixture.h"
#include "core/vault/vault_open.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using testing::fake_png;
using vault_test::VaultTest;

// The helper here goes through the real picture store, so the notes these tests seal refer to
// attachments that exist.
class VaultOpenTest : public VaultTest {
 protected:
  // A refused picture records a failure but does not end the test: the caller then gets an empty
  // hash and its later checks fail too.
  std::string picture(std::string_view tail) {
    auto a = attachment_add_accessor(store(), fake_png(tail));
    EXPECT_TRUE(a) << a.error().display();
    return a ? a->hash : std::string();
  }
};

TEST_F(VaultOpenTest, ThreeReadsUnderCurrentAndRetiredKeys) {
  const Note before = seal("<p>wifi password: Xq9$kL2#pW7v</p>", "Wifi");
  // The key changes between the two seals, so the first note can be opened only through a retired
  // key and the second through the current one. The loop below then takes both through the same
  // calls.
  retire_current_key();
  const Note after = seal("<p>door code is <b>4711</b></p>", "Door");
  for (const Note* n : {&before, &after}) {
    auto html = vault_open_html(store(), *session_, n->id);
    ASSERT_TRUE(html) << html.error().display();
    auto text = vault_reveal_text(store(), *session_, n->id);
    ASSERT_TRUE(text) << text.error().display();
    // Revealing gives plain text, so the p and b tags of the two bodies must be gone.
    EXPECT_EQ(text->find('<'), std::string::npos);
  }
  EXPECT_EQ(*vault_reveal_text(store(), *session_, after.id), "door code is 4711");
  auto secret = vault_secret_of(store(), *session_, before.id);
  ASSERT_TRUE(secret) << secret.error().display();
  // Only the token itself comes back, without the words "wifi password:" in front of it.
  EXPECT_EQ(*secret, "Xq9$kL2#pW7v");
  // Nothing there looks like a key, but the label hides the code: that is the secret.
  const auto secret_text = [&](const Note& n) {
    // An error becomes text here, so a failed comparison shows its message instead of
    // dereferencing a result that holds no value.
    auto got = vault_secret_of(store(), *session_, n.id);
    return got ? *got : "error: " + got.error().display();
  };
  EXPECT_EQ(secret_text(after), "4711");
  // The label has four bullets where the body has 4921-77. What the label hides is the secret, and
  // it comes back with its dash.
  const Note pin = seal("<p>Bank PIN for the blue card: 4921-77</p>", "Bank PIN for the blue card: \u2022\u2022\u2022\u2022");
  EXPECT_EQ(secret_text(pin), "4921-77");
  // This label repeats the whole body, so it hides nothing, and the text has nothing shaped like a
  // key either.
  const Note words = seal("<p>Bank login</p>", "Bank login");
  EXPECT_EQ(vault_secret_of(store(), *session_, words.id).error().code(), ErrorCode::no_secret_found);

  const Note plain = create("<p>plain</p>");
  EXPECT_EQ(vault_reveal_text(store(), *session_, plain.id).error().code(), ErrorCode::not_vaulted);
  // Only the key id changes while nonce and ciphertext stay. The note still counts as vaulted, so
  // the error must be crypto_failure and not not_vaulted.
  exec("UPDATE vault_entries SET key_id = ?1 WHERE note_id = ?2", {std::string(32, 'e'), after.id});
  EXPECT_EQ(vault_reveal_text(store(), *session_, after.id).error().code(), ErrorCode::crypto_failure);
  // A session of a key that is no longer current reads nothing.
  auto stale = session_;
  // The copy in stale was taken before this call. It read this same note earlier in the test, so
  // the refusals below come from the session's key having been replaced and not from the note.
  retire_current_key();
  EXPECT_EQ(vault_reveal_text(store(), *stale, before.id).error().code(), ErrorCode::vault_locked);
  EXPECT_EQ(vault_unseal_note(store(), *stale, before.id).error().code(), ErrorCode::vault_locked);
}

TEST_F(VaultOpenTest, UnsealRestoresPicturesKindAndChunkHashes) {
  // Two different pictures show that the unseal restores each of them, not just the first.
  const std::string a = picture("first"), b = picture("second");
  const Note sealed = seal("<p>two pictures</p><p><img src=\"attachment://" + a + "\"><img src=\"attachment://" + b +
                           "\"></p>");
  // The chunk row below belongs to the path f.txt, so its file row goes in first. ?2 is bound once
  // and serves as both mtime and imported_at.
  exec("INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
       "VALUES ('f.txt', ?2, 1, ?2, 1, ?1)",
       {notes_test::kStackA, time_format_stamp(time_now_ms())});
  // The chunk gets the keyed hash of the note's plain text, in which the two images leave no
  // trace. It has to match that text for the unseal to turn it back into an ordinary hash.
  exec("INSERT INTO import_chunks (path, chunk_hash, ordinal, note_id) VALUES ('f.txt', ?1, 0, ?2)",
       {*vault_keyed_chunk_hash(*session_, "two pictures"), sealed.id});
  // Once the seal's sweep ran, only the ciphertext holds the pictures.
  ASSERT_TRUE(attachments_sweep_sealed(store()));
  // With no attachment rows left, the two counted after the unseal can only have come out of the
  // sealed body.
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments"), 0);

  auto plain = vault_reveal_text(store(), *session_, sealed.id);
  // The sealed html carries its pictures inline as data URLs, and none of that may show up in the
  // revealed text.
  EXPECT_EQ(plain->find("data:"), std::string::npos);

  auto r = vault_unseal_note(store(), *session_, sealed.id);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->pictures_dropped, 0u);
  ASSERT_TRUE(r->note.body);
  // The inline data is a reference again, with the same hash as before the seal, so the picture's
  // bytes came back unchanged.
  EXPECT_NE(r->note.body->html.find("attachment://" + a), std::string::npos);
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE note_id = ?1", {sealed.id}), 2);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 0);
  // Keyed hashes start with k1:. None may outlive the seal, and the next check wants the chunk to
  // equal the hash of the restored body.
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks WHERE chunk_hash LIKE 'k1:%'"), 0);
  EXPECT_EQ(text("SELECT chunk_hash FROM import_chunks"), text("SELECT body_hash FROM bodies"));
  EXPECT_NE(r->note.kind, Kind::secret);
  // The first unseal removed the vault entry, so a second one finds an ordinary note.
  EXPECT_EQ(vault_unseal_note(store(), *session_, sealed.id).error().code(), ErrorCode::not_vaulted);
}

// A failed unseal takes the picture files it wrote away before its rows are
// rolled back, under the connection lock: once the lock goes, a paste of the
// same picture finds no file of the failed unseal to lose.
TEST_F(VaultOpenTest, AFailedUnsealRemovesItsPictureFilesBeforeTheRollback) {
  const std::string hash = picture("taken out and rolled back");
  const Note sealed = seal("<p>picture<img src=\"attachment://" + hash + "\"></p>");
  ASSERT_TRUE(attachments_sweep_sealed(store()));
  const auto file = *attachment_file_path(attachments_dir_of(store().data_dir()), hash);
  // The file must be gone at this point, or its absence at the end would prove nothing about the
  // unseal's own cleanup.
  ASSERT_FALSE(std::filesystem::exists(file));

  // The change-log row comes after the pictures are stored again: refused here.
  for (const char* op : {"INSERT", "UPDATE"}) {
    // A SQLite trigger names one event, so INSERT and UPDATE each need their own. Being TEMP, they
    // belong to this connection and stay out of the database file. ABORT fails the statement but
    // leaves the transaction open, so the rollback is the unseal's own.
    exec(std::string("CREATE TEMP TRIGGER refuse_") + op + " BEFORE " + op +
         " ON change_log BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // The optional keeps two outcomes apart: empty means no rollback was seen, false means one was
  // seen and the file was already gone.
  struct Watch {
    std::filesystem::path file;
    std::optional<bool> present_at_rollback;
    // SQLite takes a plain function pointer and a void pointer, hence the static function. It
    // looks only at the file system, because a rollback hook must not use the connection that is
    // rolling back.
    static void seen(void* p) {
      auto* w = static_cast<Watch*>(p);
      w->present_at_rollback = std::filesystem::exists(w->file);
    }
  } watch{file, std::nullopt};
  const auto hook = [this](void (*call)(void*), void* arg) {
    // store_read is used here to reach the connection, not to read. The hook fires only for
    // rollbacks on that same connection.
    return store_read(store(), [&](Connection& c) -> Result<int> {
      sqlite3_rollback_hook(c.handle(), call, arg);
      return 0;
    });
  };
  ASSERT_TRUE(hook(&Watch::seen, &watch));
  auto failed = vault_unseal_note(store(), *session_, sealed.id);
  // The hook goes before the first check that can leave the test, because it holds a pointer to
  // watch, a local that a later rollback would otherwise write to after its end.
  ASSERT_TRUE(hook(nullptr, nullptr));
  ASSERT_FALSE(failed);
  ASSERT_TRUE(watch.present_at_rollback);
  EXPECT_FALSE(*watch.present_at_rollback) << "the file was still there when the rows were rolled back";
  EXPECT_FALSE(std::filesystem::exists(file));
  // The rollback brought the entry back, so the note is still sealed and can be unsealed again.
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE note_id = ?1", {sealed.id}), 1);
}

TEST_F(VaultOpenTest, UnsealDropsDataThatIsNoPicture) {
  // These four bytes are the start of a GIF, while the URL below calls them image/png. The content
  // decides, not the declared type.
  const std::string not_png = base64_encode(std::vector<std::uint8_t>{'G', 'I', 'F', '9'});
  const Note sealed = seal("<p>x</p>");
  // Sealed by hand: a seal never inlines bytes the picture store refused.
  const std::string html = "<p>x<img src=\"data:image/png;base64," + not_png + "\"></p>";
  // The body is sealed for this note's id, and the nonce and ciphertext must be stored together,
  // since neither opens with the other's old partner.
  auto body = vault_session_seal(*session_, sealed.id, html);
  exec("UPDATE vault_entries SET nonce = ?1, ciphertext = ?2",
       {std::span<const std::uint8_t>(body->nonce), body->ciphertext});
  auto r = vault_unseal_note(store(), *session_, sealed.id);
  ASSERT_TRUE(r) << r.error().display();
  // The one bad image is counted and its data URL removed, yet the unseal as a whole succeeds.
  EXPECT_EQ(r->pictures_dropped, 1u);
  EXPECT_EQ(r->note.body->html.find("data:"), std::string::npos);
}

TEST_F(VaultOpenTest, NoSealedTextLeftOnDisk) {
  const std::string secret = "zebra-quartz-51966-marmalade";
  const Note n = create("<p>" + secret + "</p>");
  // The label is given explicitly and shares nothing with the secret, so a hit in the files could
  // only come from the body.
  ASSERT_TRUE(vault_seal_note(store(), *session_, n.id, "Label"));
  const auto db = store().database_path();
  // In WAL mode recent pages sit in the -wal file until a checkpoint, so the main file alone would
  // not show everything the seal left.
  for (const auto& path : {db, std::filesystem::path(db.string() + "-wal")}) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace quillory
