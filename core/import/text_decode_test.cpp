/*
 * Checks text decoding against UTF-8 results written out by hand, with no reference decoder
 * involved. The first tests pin the windows-1252 characters, the choice of encoding and the
 * replacement of malformed input on whole strings. The last one takes the whole-string decoder as
 * its measure and compares the detector and the piecewise decoder with it, so it proves agreement
 * only and leans on the earlier tests for correctness.
 */
#include "core/import/text_decode.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quillory {
namespace {

// Encodes by hand in one to three bytes, so `cp` must stay below 0x10000; U+20AC gives E2 82 AC.
// The U+1F600 expected from the surrogate pair below is therefore spelled as bytes.
std::string u8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

const std::string kFffd = "\xEF\xBF\xBD";

TEST(TextDecode, EveryWindows1252ByteHasItsCharacter) {
  // 0x80 to 0x9F as the web's index has them; every other byte is itself.
  constexpr std::array<char32_t, 32> high = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t want = (b >= 0x80 && b <= 0x9F) ? high[b - 0x80] : b;
    // The string is built with a count, so byte 0 is tested as one character and not as an empty
    // string.
    EXPECT_EQ(text_decode_windows1252(std::string(1, static_cast<char>(b))), u8(want)) << "byte " << b;
  }
}

TEST(TextDecode, MarksThenValidUtf8ThenWindows1252) {
  struct Case {
    std::string bytes;
    std::string text;
    std::string_view encoding;
  };
  // UTF-16 inputs carry their length because a plain literal would stop at the first zero byte. In
  // the last case the units D83D DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  const Case cases[] = {
      {"", "", kEncodingUtf8},
      {"plain", "plain", kEncodingUtf8},
      {"caf\xC3\xA9", "caf\xC3\xA9", kEncodingUtf8},
      {"\xFF\xFE", "", kEncodingUtf16Le},
      {"\xEF\xBB", u8(0xEF) + u8(0xBB), kEncodingWindows1252},  // too short for a mark
      {"\xEF\xBB\xBF", "", kEncodingUtf8Bom},
      {"\xEF\xBB\xBFhi", "hi", kEncodingUtf8Bom},
      {"A\x81", "A" + u8(0x81), kEncodingWindows1252},
      {"caf\xE9", "caf" + u8(0xE9), kEncodingWindows1252},
      {std::string("\xFF\xFEh\0i\0", 6), "hi", kEncodingUtf16Le},
      {std::string("\xFE\xFF\0h\0i", 6), "hi", kEncodingUtf16Be},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", kEncodingUtf16Le},  // a pair
  };
  for (const auto& c : cases) {
    const DecodedText d = import_decode_text(c.bytes);
    EXPECT_EQ(d.text, c.text) << c.bytes;
    EXPECT_EQ(d.encoding, c.encoding) << c.bytes;
  }
}

TEST(TextDecode, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The literals are split where a letter such as a or b follows an escape, since a hex escape
  // would swallow it as another digit.
  const Case cases[] = {
      // UTF-8 after a mark: one U+FFFD per maximal subpart.
      {"\xEF\xBB\xBF" "a\x80" "b", "a" + kFffd + "b"},
      {"\xEF\xBB\xBF" "\xE2\x82" "b", kFffd + "b"},            // a truncated three-byte form
      {"\xEF\xBB\xBF" "\xF0\x80\x80", kFffd + kFffd + kFffd},  // overlong: no subpart
      {"\xEF\xBB\xBF" "\xED\xA0\x80", kFffd + kFffd + kFffd},  // an encoded surrogate
      {"\xEF\xBB\xBF" "\xC3", kFffd},                          // ends inside a character
      // UTF-16: unpaired surrogates and an odd trailing byte.
      {std::string("\xFF\xFE\x00\xD8" "a\0", 6), kFffd + "a"},
      {std::string("\xFF\xFE\x00\xDC" "a\0", 6), kFffd + "a"},
      {std::string("\xFF\xFE" "a\0\x00\xD8", 6), "a" + kFffd},
      {std::string("\xFF\xFE" "a\0b", 5), "a" + kFffd},
      {std::string("\xFE\xFF\0a\xDC\x00", 6), "a" + kFffd},
  };
  for (const auto& c : cases) EXPECT_EQ(import_decode_text(c.bytes).text, c.text);
}

// Bytes in pieces, cut at every position (inside a mark, a character, a
// UTF-16 unit or pair), decode to what the whole decodes to.
TEST(TextDecode, PiecesDecodeLikeTheWhole) {
  const std::vector<std::string> inputs = {
      "caf\xC3\xA9 \xE4\xB8\x80\xF0\x9F\x98\x80 end",
      "\xEF\xBB\xBF" "a\x80\xE2\x82" "b\xF0\x80\x80\xED\xA0\x80\xF0\x9F\x98\x80\xC3",
      "caf\xE9 \x81\x9D \xC3\xA9",
      "\xC3\xA9\xF0\x9F\x98",  // valid until an unfinished end: windows-1252
      std::string("\xFF\xFEh\0\x3D\xD8\x00\xDE\x00\xD8" "a\0\x00\xDCz", 15),
      std::string("\xFE\xFF\0h\xD8\x3D\xDE\x00\xDC\x00\0a\xD8\x00", 14),
      "\xEF\xBB",
  };
  for (const std::string& bytes : inputs) {
    const DecodedText whole = import_decode_text(bytes);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      // Starting `second` at `cut` also yields empty pieces, and three pieces let one character
      // span two cuts, as F0, 9F, 98 80, so held-back bytes must survive a middle piece that still
      // does not finish them.
      for (std::size_t second = cut; second <= bytes.size(); ++second) {
        const std::string_view pieces[] = {std::string_view(bytes).substr(0, cut),
                                           std::string_view(bytes).substr(cut, second - cut),
                                           std::string_view(bytes).substr(second)};
        ImportEncodingDetector detector;
        for (const auto piece : pieces) detector.feed(piece);
        // The encoding is asked only after the last piece, because a late byte such as E9 can
        // still turn valid UTF-8 into windows-1252. A mismatch ends the test, as text decoded
        // under another encoding could not be compared.
        ASSERT_EQ(detector.encoding(), whole.encoding) << bytes << " cut at " << cut << " and " << second;
        // Each pair of cuts needs a fresh decoder, since the mark still to skip and the pending
        // bytes are state of one pass.
        ImportTextDecoder decoder(detector.encoding());
        std::string text;
        for (const auto piece : pieces) decoder.feed(piece, text);
        decoder.finish(text);
        EXPECT_EQ(text, whole.text) << bytes << " cut at " << cut << " and " << second;
      }
    }
  }
}

}  // namespace
}  // namespace quillory
