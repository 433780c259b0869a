// Storing, resolving and deleting pictures against a real database and real
// files in a temporary data folder.
#include "core/attachments/attachment_store.h"

#include <gtest/gtest.h>

#include <variant>

#include "core/attachments/picture_test_fixture.h"
#include "core/attachments/picture_type.h"
#include "core/attachments/picture_write.h"

namespace quillory::testing {
namespace {

// Calls attachment_store_bytes directly, so a test can choose the creation time and see which
// files the call reports as written.
class AttachmentStoreTest : public PictureStoreTest {
 protected:
  // attachment_store_bytes in its own transaction, reporting the files written.
  Result<Attachment> store_bytes(const std::vector<std::uint8_t>& bytes, std::vector<fs::path>& written,
                                 Timestamp at = time_now_ms()) {
    // The function takes the data folder and derives the picture folder from it; `dir()` is
    // already the picture folder and would be one level too deep.
    return store_write(store(), [&](Connection& c) {
      return attachment_store_bytes(c, ts_->data_dir(), bytes, at, written);
    });
  }

  // Counts regular files at any depth, so empty folders left by a refused store do not count. The
  // folder itself must exist, as the iterator throws otherwise.
  std::size_t files_under(const fs::path& p) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(p)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
};

// Stores the same bytes three times: new, already stored, and stored with the file missing.
TEST_F(AttachmentStoreTest, StoresBytesOnceUnderTheirHash) {
  const auto bytes = fake_png("one");
  std::vector<fs::path> written;
  // Five hours back, so that a repeat store which replaced the creation time with its own would
  // show up in the comparison of the rows.
  auto first = store_bytes(bytes, written, time_now_ms() - std::chrono::hours(5));
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->hash, sha256_hex(bytes));
  EXPECT_EQ(first->mime, "image/png");
  EXPECT_EQ(first->bytes, static_cast<std::int64_t>(bytes.size()));
  // The expected path is put together by hand: the first two digits of the hash name the folder,
  // the whole hash names the file.
  const fs::path file = dir() / first->hash.substr(0, 2) / first->hash;
  EXPECT_EQ(written, std::vector<fs::path>{file});
  EXPECT_EQ(read_all(file), bytes);
  EXPECT_TRUE(fs::is_empty(dir() / "tmp"));

  // The same bytes again: the first row, unchanged, and no file written.
  written.clear();
  auto again = store_bytes(bytes, written);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(count("SELECT count(*) FROM attachments"), 1);

  // A file removed by hand is written again; a `.trash` copy goes.
  fs::remove(file);
  // The content differs from the picture's bytes, so the read below can tell a freshly written
  // file from a trash copy moved back.
  write_all(trash_of(first->hash), "old");
  auto restored = store_bytes(bytes, written);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, *first);
  EXPECT_EQ(written, std::vector<fs::path>{file});
  EXPECT_EQ(read_all(file), bytes);
  EXPECT_FALSE(fs::exists(trash_of(first->hash)));
}

TEST_F(AttachmentStoreTest, RefusesEmptyOversizedAndUnknownBytesBeforeWritingAnything) {
  // One byte over the limit, 26214401 in all. The JPEG signature on the next line makes the size
  // the only ground for refusal.
  std::vector<std::uint8_t> oversized(kAttachmentMaxBytes + 1, 0);
  oversized[0] = 0xff, oversized[1] = 0xd8, oversized[2] = 0xff;
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // The two-byte case stops one byte short of the JPEG signature, and the SVG case is an image
  // format that is not accepted.
  const Case cases[] = {
      {{}, "attachment is empty"},
      {{0xff, 0xd8}, "attachment is not a PNG, JPEG, GIF or WebP"},
      {{'<', 's', 'v', 'g', '>'}, "attachment is not a PNG, JPEG, GIF or WebP"},
      {oversized, "attachment is over 26214400 bytes"},
  };
  for (const auto& c : cases) {
    std::vector<fs::path> written;
    auto r = store_bytes(c.bytes, written);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
    EXPECT_EQ(r.error().detail(), c.message);
    EXPECT_TRUE(written.empty());
  }
  EXPECT_EQ(count("SELECT count(*) FROM attachments"), 0);
  // Covers `tmp` as well, so a half-written file left by a refused store would be noticed.
  EXPECT_EQ(files_under(dir()), 0u);
}

// Tests the accepted side of both limits: three bytes that are nothing but a JPEG signature, and a
// picture of exactly kAttachmentMaxBytes.
TEST_F(AttachmentStoreTest, StoresTheSmallestJpegAndTheLargestPicture) {
  std::vector<fs::path> written;
  auto tiny = store_bytes({0xff, 0xd8, 0xff}, written);
  ASSERT_TRUE(tiny) << tiny.error().display();
  EXPECT_EQ(tiny->mime, "image/jpeg");

  std::vector<std::uint8_t> largest(kAttachmentMaxBytes, 7);
  const std::string_view gif = "GIF89a";
  // Overwrites the first six filler bytes with a GIF signature; the rest need not form a real
  // image, since storing looks at the type and not at whether the picture decodes.
  std::copy(gif.begin(), gif.end(), largest.begin());
  auto big = store_bytes(largest, written);
  ASSERT_TRUE(big) << big.error().display();
  EXPECT_EQ(big->mime, "image/gif");
  EXPECT_EQ(big->bytes, static_cast<std::int64_t>(kAttachmentMaxBytes));
}

TEST_F(AttachmentStoreTest, AFileThatCannotBePutInPlaceIsIoAndLeavesNoDebris) {
  const auto bytes = fake_png("blocked");
  const std::string hash = sha256_hex(bytes);
  // A regular file takes the name of the hash's folder, so the folder cannot be made and the
  // picture cannot reach its place.
  write_all(dir() / hash.substr(0, 2), "a file where the folder should be");
  auto r = attachment_add_accessor(store(), bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::io);
  // The file is written before the row is inserted, so a failed write ends the store with no row
  // to undo.
  EXPECT_FALSE(row_exists(hash));
  EXPECT_TRUE(fs::is_empty(dir() / "tmp"));
}

TEST_F(AttachmentStoreTest, FoldersMadeAgainForAPictureAreTheOwnersAlone) {
  // The pictures' folder removed while the program runs comes back as private
  // as the store made the data folder, its hash and temporary folders too.
  fs::remove_all(dir());
  const auto bytes = fake_png("private");
  std::vector<fs::path> written;
  auto stored = store_bytes(bytes, written);
  ASSERT_TRUE(stored) << stored.error().display();
  // The comparison covers the permission bits of owner, group and others. One bit for group or
  // others is enough to fail it.
  for (const fs::path& folder : {dir(), dir() / "tmp", dir() / stored->hash.substr(0, 2)}) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
}

// No link is inserted by hand. Storing the picture has to find N1 through its body, pass over N2,
// whose list is empty, and end the wait.
TEST_F(AttachmentStoreTest, AddingAPictureSyncWaitedForLinksTheNotesThatReferToIt) {
  const auto bytes = fake_png("awaited");
  const std::string hash = sha256_hex(bytes);
  // The body names the hash before the picture has a row, as happens when a note arrives ahead of
  // its pictures.
  note("N1", "[\"" + hash + "\"]");
  note("N2", "[]");
  exec("INSERT INTO sync_expected (sha256, since) VALUES (?1, ?2)", {hash, time_format_stamp(time_now_ms())});
  add("awaited");
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE note_id = 'N1' AND hash = ?1", {hash}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE note_id = 'N2'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_expected"), 0);
}

TEST_F(AttachmentStoreTest, ResolveRefusesTextThatIsNotAHash) {
  const Attachment a = add("shown");
  std::string upper = a.hash;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The third text swaps the first six digits for "../../", which keeps the length at 64, so a
  // length check alone would let it through. The last one is a real hash with one digit too many.
  for (const std::string& text : {upper, std::string("../x"), "../../" + a.hash.substr(6), a.hash + "0"}) {
    auto r = attachment_resolve(store(), text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
    EXPECT_EQ(r.error().detail(), "not an attachment hash");
  }
}

// Being visible is stricter than being kept: the link of the sealed note V keeps its picture from
// deletion, yet resolving that picture finds nothing.
TEST_F(AttachmentStoreTest, ResolveAnswersOnlyVisiblePicturesWithTheirFiles) {
  const Attachment fresh = add("fresh");          // unlinked, never sealed
  const Attachment listed = add("listed");        // linked and listed by a body
  const Attachment dropped = add("dropped");      // linked, body stopped listing it
  const Attachment sealed_only = add("sealed");   // linked only by a sealed note
  const Attachment flagged = add("flagged");      // flagged, unlinked
  const Attachment fileless = add("fileless");    // visible, but its file is gone
  note("B", "[\"" + listed.hash + "\"]");
  link("B", listed.hash);
  note("C", "[]");
  link("C", dropped.hash);
  note("V", std::nullopt);
  link("V", sealed_only.hash);
  flag_sealed(flagged.hash);
  // The row stays, so this shows that a row without a file is not answered either.
  fs::remove(file_of(fileless.hash));

  for (const Attachment* a : {&fresh, &listed}) {
    auto r = attachment_resolve(store(), a->hash);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->attachment, *a);
    EXPECT_EQ(r->file, file_of(a->hash));
  }
  // Four different reasons share one error code, the same as for an unknown hash, so the caller
  // cannot tell a hidden picture from an absent one.
  for (const Attachment* a : {&dropped, &sealed_only, &flagged, &fileless}) {
    auto r = attachment_resolve(store(), a->hash);
    ASSERT_FALSE(r) << a->hash;
    EXPECT_EQ(r.error().code(), ErrorCode::not_found);
  }
  auto unknown = attachment_resolve(store(), std::string(64, 'f'));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code(), ErrorCode::not_found);
}

TEST_F(AttachmentStoreTest, DeleteRemovesFilesOnlyAfterCommit) {
  const Attachment a = add("gone");
  note("N", "[]");
  link("N", a.hash);
  write_all(trash_of(a.hash), "copy");

  // A transaction that fails after the delete keeps rows and files together.
  auto rolled_back = picture_write(store(), [&](Connection& c, PictureFileWork& files) -> Result<std::monostate> {
    QUILLORY_TRY(attachment_delete(c, dir(), a.hash, files));
    EXPECT_TRUE(fs::exists(file_of(a.hash)));  // nothing touched inside the transaction
    // Fails after the delete has changed the rows and queued the files, so the rollback has to
    // undo the first and the queue must be dropped.
    return fail(CoreError::internal());
  });
  ASSERT_FALSE(rolled_back);
  EXPECT_TRUE(row_exists(a.hash));
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments"), 1);
  EXPECT_TRUE(fs::exists(file_of(a.hash)));
  EXPECT_TRUE(fs::exists(trash_of(a.hash)));

  auto deleted = picture_write(store(), [&](Connection& c, PictureFileWork& files) -> Result<std::monostate> {
    QUILLORY_TRY(attachment_delete(c, dir(), a.hash, files));
    return std::monostate{};
  });
  ASSERT_TRUE(deleted) << deleted.error().display();
  // The picture's file and the `.trash` copy written at the start.
  EXPECT_EQ(deleted->files.removed, 2u);
  EXPECT_FALSE(row_exists(a.hash));
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments"), 0);
  EXPECT_FALSE(fs::exists(file_of(a.hash)));
  EXPECT_FALSE(fs::exists(trash_of(a.hash)));
}

TEST_F(AttachmentStoreTest, APictureWhoseFileCannotBeRemovedStaysWhole) {
  const Attachment a = add("held");
  // A `.trash` entry that cannot be unlinked stands in for a file another
  // program holds open.
  write_all(trash_of(a.hash) / "inside", "x");
  auto r = picture_write(store(), [&](Connection& c, PictureFileWork& files) {
    // The picture has no link, so it gets past the check for live links, and it is the blocked
    // `.trash` entry that stops the deletion before a row changes.
    return attachment_in_use_or_delete(c, dir(), std::vector<std::string>{a.hash}, files);
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::attachment_in_use);
  EXPECT_TRUE(row_exists(a.hash));
  EXPECT_TRUE(fs::exists(file_of(a.hash)));
}

// Five pictures cover the ways a link can count: listed by a body, held by a sealed note, linked
// but unlisted, linked by a body with unreadable references, and not linked.
TEST_F(AttachmentStoreTest, InUseOrDeleteSkipsPicturesALiveLinkKeeps) {
  const Attachment listed = add("listed");
  const Attachment sealed = add("sealed");
  const Attachment unlisted = add("unlisted");
  const Attachment loose = add("loose");
  note("B", "[\"" + listed.hash + "\"]");
  link("B", listed.hash);
  link("B", unlisted.hash);  // the body does not list it: not live
  note("V", std::nullopt);   // a sealed note keeps what it links
  link("V", sealed.hash);
  // The text is not valid JSON, so the note counts as having no readable body and its link is
  // live.
  note("J", "not json");     // references that do not read keep everything
  link("J", loose.hash);
  const Attachment orphan = add("orphan");

  auto r = picture_write(store(), [&](Connection& c, PictureFileWork& files) {
    return attachment_in_use_or_delete(
        c, dir(), std::vector<std::string>{listed.hash, sealed.hash, unlisted.hash, loose.hash, orphan.hash}, files);
  });
  ASSERT_TRUE(r) << r.error().display();
  // `unlisted` and `orphan`. `value` is the body's own answer, which picture_write returns beside
  // the outcome of the file steps.
  EXPECT_EQ(r->value, 2u);
  EXPECT_TRUE(row_exists(listed.hash));
  EXPECT_TRUE(row_exists(sealed.hash));
  EXPECT_TRUE(row_exists(loose.hash));
  EXPECT_FALSE(row_exists(unlisted.hash));
  EXPECT_FALSE(row_exists(orphan.hash));
  EXPECT_FALSE(fs::exists(file_of(orphan.hash)));
}

TEST_F(AttachmentStoreTest, SealedSweepDeletesUnkeptFlaggedPicturesAndReportsOnesInUse) {
  const Attachment kept = add("kept");
  const Attachment unkept = add("unkept");
  const Attachment held = add("held");
  const Attachment unflagged = add("unflagged");
  // `unflagged` has no link either, so the missing flag is all that separates it from `unkept`.
  for (const auto* a : {&kept, &unkept, &held}) flag_sealed(a->hash);
  note("B", "[\"" + kept.hash + "\"]");
  link("B", kept.hash);
  // Turns the trash path of `held` into a folder with content, which cannot be unlinked as a file.
  write_all(trash_of(held.hash) / "inside", "x");

  auto r = attachments_sweep_sealed(store());
  ASSERT_TRUE(r) << r.error().display();
  // Only `unkept` is counted. `held` is passed over without failing the sweep and is reported
  // through `any_in_use`.
  EXPECT_EQ(r->deleted, 1u);
  EXPECT_TRUE(r->any_in_use);
  EXPECT_TRUE(row_exists(kept.hash));
  EXPECT_TRUE(row_exists(held.hash));
  EXPECT_TRUE(fs::exists(file_of(held.hash)));
  EXPECT_TRUE(row_exists(unflagged.hash));
  EXPECT_FALSE(row_exists(unkept.hash));
  // Sealed bytes leave the disk at once, never through `.trash`.
  EXPECT_FALSE(fs::exists(file_of(unkept.hash)));
  EXPECT_FALSE(fs::exists(trash_of(unkept.hash)));

  // The background drop skips the held one silently.
  auto dropped = store_drop_sealed_pictures(store());
  ASSERT_TRUE(dropped) << dropped.error().display();
  // `unkept` is already gone and `held` is still blocked, so nothing is left to delete, and the
  // call still succeeds.
  EXPECT_EQ(*dropped, 0u);
  EXPECT_TRUE(row_exists(held.hash));
}

}  // namespace
}  // namespace quillory::testing
