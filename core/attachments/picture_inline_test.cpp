// Inlining a note's pictures for sealing and storing them back, on a real
// database and real files.
#include "core/attachments/picture_inline.h"

#include <gtest/gtest.h>

#include "core/attachments/base64.h"
#include "core/attachments/picture_test_fixture.h"
#include "core/attachments/picture_type.h"

namespace quillory::testing {
namespace {

std::string img(const std::string& src) { return "<img src=\"" + src + "\">"; }
std::string picture_ref(const std::string& hash) { return "attachment://" + hash; }

TEST(BodyRewritePictureSources, VisitsImgSourcesInDocumentOrderAndStopsAtAnError) {
  // Holds three img sources at different depths, plus two things that must not reach the callback:
  // the src of an iframe and an img without a src.
  const std::string html =
      "<p>a<img src=\"1\"><span><img src=\"2\"></span></p><iframe src=\"x\"></iframe><ul><li><img "
      "alt=\"none\"><img src=\"3\"></li></ul>";
  std::vector<std::string> seen;
  auto r = body_rewrite_picture_sources(html, [&](std::string_view src) -> Result<std::optional<std::string>> {
    seen.emplace_back(src);
    // Returning nothing for the middle source shows that it stays as it was while the walk goes on
    // to "3".
    if (src == "2") return std::nullopt;
    return "n" + std::string(src);
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(*r,
            "<p>a<img src=\"n1\"><span><img src=\"2\"></span></p><iframe src=\"x\"></iframe><ul><li><img "
            "alt=\"none\"><img src=\"n3\"></li></ul>");

  int calls = 0;
  auto stopped = body_rewrite_picture_sources(html, [&](std::string_view) -> Result<std::optional<std::string>> {
    ++calls;
    return fail(CoreError(ErrorCode::attachment_in_use));
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code(), ErrorCode::attachment_in_use);
  // Three sources could have been visited; a single call proves the error ended the walk at the
  // first.
  EXPECT_EQ(calls, 1);
}

class PictureInlineTest : public PictureStoreTest {
 protected:
  // Inlining only looks up rows and reads files, so a read access to the store is enough; extract
  // below adds rows and needs a write.
  Result<InlinedPictures> inline_pictures(const std::string& html) {
    return store_read(store(), [&](Connection& c) { return note_pictures_inline(c, ts_->data_dir(), html); });
  }
  Result<std::string> extract(const std::string& html) {
    // Collected only because the function requires it; these tests check the files through file_of
    // instead.
    std::vector<fs::path> written;
    return store_write(store(), [&](Connection& c) { return note_pictures_extract(c, ts_->data_dir(), html, written); });
  }
};

TEST_F(PictureInlineTest, SealingInlinesEachUseAndUnsealingStoresThePictureAgain) {
  const auto bytes = fake_png("sealed picture");
  const Attachment a = add("sealed picture");
  // Well formed as a hash but without a row, so it has to be reported as missing rather than
  // skipped as malformed.
  const std::string absent(64, 'e');
  // Five sources: the stored picture twice, the absent hash, a web address, and a hash one digit
  // short. Only the two uses of the stored picture may change.
  const std::string html = "<p>x</p>" + img(picture_ref(a.hash)) + img(picture_ref(absent)) + img(picture_ref(a.hash)) +
                           img("https://example.com/p.png") + img(picture_ref(a.hash.substr(1)));

  auto sealed = inline_pictures(html);
  ASSERT_TRUE(sealed) << sealed.error().display();
  const std::string data = "data:image/png;base64," + base64_encode(bytes);
  EXPECT_EQ(sealed->html, "<p>x</p>" + img(data) + img(picture_ref(absent)) + img(data) +
                              img("https://example.com/p.png") + img(picture_ref(a.hash.substr(1))));
  // Used twice in the HTML, listed once. The shortened hash appears in neither list.
  EXPECT_EQ(sealed->inlined, std::vector<std::string>{a.hash});
  EXPECT_EQ(sealed->missing, std::vector<std::string>{absent});

  // Sealed: the picture's row and file are gone until the note comes back.
  exec("DELETE FROM attachments");
  // With row and file both gone, the data URLs are the only place the picture can come back from.
  fs::remove(file_of(a.hash));

  auto back = extract(sealed->html);
  ASSERT_TRUE(back) << back.error().display();
  // The whole HTML matches again because the reference is made from the hash of the bytes, and the
  // same bytes give the same hash.
  EXPECT_EQ(*back, html);
  EXPECT_EQ(read_all(file_of(a.hash)), bytes);
  EXPECT_EQ(count("SELECT in_sealed_note FROM attachments WHERE hash = ?1", {a.hash}), 1);
}

TEST_F(PictureInlineTest, APictureWhoseRowOrFileIsMissingStaysAReference) {
  const Attachment fileless = add("fileless");
  // The row stays, so the lookup succeeds and the missing file is noticed only when it is opened.
  fs::remove(file_of(fileless.hash));
  auto r = inline_pictures(img(picture_ref(fileless.hash)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->missing, std::vector<std::string>{fileless.hash});
  EXPECT_TRUE(r->inlined.empty());
  EXPECT_EQ(r->html, img(picture_ref(fileless.hash)));
}

TEST_F(PictureInlineTest, APictureFileThatCannotBeReadStopsTheSeal) {
  const Attachment a = add("unreadable");
  fs::remove(file_of(a.hash));
  // A directory at the file's path exists and can be opened, but reading it fails. That gives
  // `failed`, where merely removing the file would give `missing`.
  fs::create_directory(file_of(a.hash));
  auto r = inline_pictures(img(picture_ref(a.hash)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::attachment_in_use);
}

TEST_F(PictureInlineTest, UnsealingLeavesSourcesThatAreNoStorablePicture) {
  const auto bytes = fake_png("spaced");
  std::string spaced = base64_encode(bytes);
  // The later position is filled first, so that the insertion at 4 does not shift where this one
  // goes.
  spaced.insert(8, "\n  ");
  spaced.insert(4, "\t");
  // Each source drops out at a different step: no ";base64," marker, bytes the store refuses, text
  // that does not decode, an empty payload, and a scheme in capitals that the case-sensitive
  // prefix test passes over.
  const std::string kept[] = {
      "data:image/png,%89PNG%0D%0A",                           // not Base64
      "data:image/png;base64,AP8=",                            // decodes, but no picture
      "data:image/png;base64,!!!!",                            // does not decode
      "data:image/png;base64,",                                // empty
      "DATA:image/png;base64," + base64_encode(bytes),         // not the scheme as written
  };
  for (const auto& src : kept) {
    auto r = extract(img(src));
    // An unusable source is no error: the call succeeds and hands the source back unchanged.
    ASSERT_TRUE(r) << src << ": " << r.error().display();
    EXPECT_EQ(*r, img(src));
  }
  // Also rules out that a row was stored while the source was left alone.
  EXPECT_EQ(count("SELECT count(*) FROM attachments"), 0);

  // The MIME type is meaningless and the payload has a tab, a newline and spaces in it, yet the
  // picture is stored under the hash of the plain bytes.
  auto stored = extract(img("data:whatever;base64," + spaced));
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(*stored, img(picture_ref(sha256_hex(bytes))));
}

}  // namespace
}  // namespace quillory::testing
