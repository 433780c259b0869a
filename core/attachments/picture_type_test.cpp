// Type recognition, hashing, hash form and Base64.
#include "core/attachments/picture_type.h"

#include <gtest/gtest.h>

#include "core/attachments/attachment_files.h"
#include "core/attachments/base64.h"

namespace quillory {
namespace {

// Checks type recognition, the hash form and Base64 through tables of good and bad inputs. The
// hash test also follows each text into attachment_file_path, so a malformed hash must fail there
// too and not merely in the validator.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ImageMimeSniff, RecognisesOnlyTheFourTypesByTheirLeadingBytes) {
  struct Case {
    std::string_view bytes;
    std::optional<std::string_view> mime;
  };
  // Explicit lengths keep zero bytes inside the text: without the 12, the RIFF cases would end
  // after five bytes and never reach the WEBP comparison.
  const Case cases[] = {
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {std::string_view("\x89PNG\r\n\x1a", 7), std::nullopt},  // signature cut short
      {"\xff\xd8", std::nullopt},
      {"\xff\xd8\xff", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a...", "image/gif"},
      {"GIF88a", std::nullopt},
      {std::string_view("RIFF\x10\0\0\0WEBP", 12), "image/webp"},
      {std::string_view("RIFF\x10\0\0\0WAVE", 12), std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt},
      {"BM\x36\0\0\0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto b = bytes_of(c.bytes);
    EXPECT_EQ(image_mime_sniff(b), c.mime) << "bytes of length " << b.size();
  }
}

TEST(AttachmentHash, OnlySixtyFourLowerCaseHexDigitsBecomeAPath) {
  const std::string good(64, 'a');
  // Several of these are exactly 64 characters long, such as "../" plus 61 letters, so only the
  // character check can refuse them.
  const std::string bad[] = {
      "../x",
      std::string(64, 'A'),
      std::string(63, 'a'),
      std::string(65, 'a'),
      "../" + std::string(61, 'a'),
      std::string(62, 'a') + "/x",
      std::string(63, 'a') + "g",
      "",
  };
  EXPECT_TRUE(attachment_hash_valid(good));
  auto path = attachment_file_path("/data/attachments", good);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::path("/data/attachments/aa") / good);
  for (const auto& text : bad) {
    EXPECT_FALSE(attachment_hash_valid(text)) << text;
    auto p = attachment_file_path("/data/attachments", text);
    ASSERT_FALSE(p) << text;
    EXPECT_EQ(p.error().code(), ErrorCode::not_found);
  }
}

// Entry n encodes the first n bytes, so lengths 0 to 7 meet each padding form at least twice; the
// later entries also use both + and /.
TEST(Base64, RoundTripsEveryTailLength) {
  const std::vector<std::uint8_t> data = {0x00, 0xff, 0x10, 0x80, 0x7f, 0xfe, 0x01};
  const std::string expected[] = {"", "AA==", "AP8=", "AP8Q", "AP8QgA==", "AP8QgH8=", "AP8QgH/+", "AP8QgH/+AQ=="};
  for (std::size_t n = 0; n <= data.size(); ++n) {
    std::span<const std::uint8_t> part(data.data(), n);
    EXPECT_EQ(base64_encode(part), expected[n]);
    auto back = base64_decode(expected[n]);
    ASSERT_TRUE(back) << expected[n];
    EXPECT_EQ(*back, std::vector<std::uint8_t>(part.begin(), part.end()));
  }
}

TEST(Base64, RefusesTextThatIsNotCanonicalStandardBase64) {
  // "AB==" and "AP9=" have correct length and padding but set bits that decoding would discard: B
  // is 1, leaving 0001 after the first byte. Accepting them would give one value two spellings.
  for (std::string_view bad : {"AP8", "AP8Q=", "A===", "AA=A", "AP-Q", "AP_Q", "AA==AA==", "AB==", "AP9="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillory
