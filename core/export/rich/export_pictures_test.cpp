/*
 * Runs picture checking, data URI intake, source writing and body preparation on small byte arrays
 * and a local map, without a store. Expected ids are computed with sha256_hex over the same bytes,
 * so no digest is written out. Refused pictures go through one helper that compares both the code
 * and the sentence.
 */
#include "core/export/rich/export_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attachments/base64.h"
#include "core/attachments/picture_type.h"
#include "core/crypto/sha256.h"
#include "core/export/rich/export_notes.h"
#include "core/export/rich/rich_test_support.h"

namespace quillory {
namespace {

using rich_test::png_bytes;

// The sentence is compared too, because other export checks, such as the palette's, also fail with
// invalid_input.
void expect_picture_problem(const CoreError& e) {
  EXPECT_EQ(e.code(), ErrorCode::invalid_input);
  EXPECT_EQ(e.detail(), kExportPictureProblem);
}

TEST(ExportPictures, VerifyChecksSizeTypeAndId) {
  const auto png = png_bytes("one");
  const std::string id = sha256_hex(png);
  auto ok = rich_export_picture_verify(SecretBytes(png), id);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, id);
  EXPECT_EQ(ok->picture.mime, "image/png");

  auto exact = png_bytes("");
  // Padding leaves the leading bytes alone, so the type is still recognised and only the size is
  // tested: exactly the limit passes, one byte more fails.
  exact.resize(kAttachmentMaxBytes, 'x');
  EXPECT_TRUE(rich_export_picture_verify(SecretBytes(exact), std::nullopt));
  exact.push_back('x');
  expect_picture_problem(rich_export_picture_verify(SecretBytes(exact), std::nullopt).error());

  // Small enough to pass the size check, so the type is what refuses it. The line after pairs a
  // good picture with a digest that is not its own.
  const std::vector<std::uint8_t> text = {'h', 'i'};
  expect_picture_problem(rich_export_picture_verify(SecretBytes(text), std::nullopt).error());
  expect_picture_problem(rich_export_picture_verify(SecretBytes(png), std::string(64, 'a')).error());
}

TEST(ExportPictures, DataUrisAreTakenInByContent) {
  const auto png = png_bytes("two");
  const std::string id = sha256_hex(png);
  // Declares text/plain on purpose: the type recorded below must come from the bytes.
  const std::string uri = "data:text/plain;base64," + base64_encode(png);
  ExportPictureMap map;
  auto first = rich_export_picture_from_data_uri(uri, map);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "attachment://" + id);
  EXPECT_EQ(map.at(id).mime, "image/png");
  // Taking the same bytes again gives the same id and replaces the entry, so the map stays at one.
  EXPECT_EQ(*rich_export_picture_from_data_uri(uri, map), *first);
  EXPECT_EQ(map.size(), 1u);

  // In turn: no data scheme, no ";base64," marker, characters outside the base64 alphabet, and one
  // padding sign too many.
  for (const std::string bad : std::vector<std::string>{"http://x/y.png", "data:image/png," + base64_encode(png),
                                "data:image/png;base64,@@@@", "data:image/png;base64," + base64_encode(png) + "="}) {
    auto r = rich_export_picture_from_data_uri(bad, map);
    ASSERT_FALSE(r) << bad;
    expect_picture_problem(r.error());
  }
}

TEST(ExportPictures, SourcesInlineOrPointIntoTheBundle) {
  ExportPictureMap map;
  const auto png = png_bytes("three");
  // With no media type the marker follows "data:" directly, the earliest place the search can find
  // it.
  const std::string src = *rich_export_picture_from_data_uri("data:;base64," + base64_encode(png), map);
  EXPECT_EQ(*rich_export_picture_src(src, map, true), "data:image/png;base64," + base64_encode(png));
  EXPECT_EQ(*rich_export_picture_src(src, map, false), "attachments/" + sha256_hex(png));
  // A well-formed id the map does not hold; the next line has a source without the attachment
  // prefix.
  expect_picture_problem(rich_export_picture_src("attachment://" + std::string(64, 'b'), map, true).error());
  expect_picture_problem(rich_export_picture_src("attachments/x", map, true).error());
}

TEST(ExportPictures, PreparedBodiesKeepOnlyKnownPicturesAndOpenLinksWithoutReferrer) {
  ExportPictureMap map;
  const auto png = png_bytes("four");
  const std::string known = *rich_export_picture_from_data_uri("data:;base64," + base64_encode(png), map);
  // Only the first image is in the map, so the unknown id and the remote one vanish without
  // failing the body. The link gains `rel` in front of `href`, while the anchor without attributes
  // stays bare.
  const std::string html = "<p><img src=\"" + known + "\"><img src=\"attachment://" + std::string(64, 'c') +
                           "\"><img src=\"http://elsewhere/x.png\"><a href=\"https://a.b/\">l</a><a>bare</a></p>";
  auto out = rich_export_prepare_body(map, html, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "<p><img src=\"attachments/" + sha256_hex(png) +
                      "\"><a rel=\"noopener noreferrer\" href=\"https://a.b/\">l</a><a>bare</a></p>");
}

TEST(ExportPictures, AttributeAnglesAreEscapedSoNoValueReadsAsMarkup) {
  // The raw angle brackets in the address must come back as entities. The map can be empty because
  // the body shows no picture.
  const std::string html = "<p><a href=\"https://a.b/?q=<ax>\">l</a></p>";
  auto out = rich_export_prepare_body({}, html, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "<p><a rel=\"noopener noreferrer\" href=\"https://a.b/?q=&lt;ax&gt;\">l</a></p>");
}

}  // namespace
}  // namespace quillory
