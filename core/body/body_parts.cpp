// The parts record: one sanitising run, one plain-text walk.
#include "core/body/body_parts.h"

#include "core/crypto/sha256.h"

#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillory {

// U+FFFD from a broken sequence is not needed here: U8_NEXT makes c negative on malformed UTF-8
// and still moves i forward, so the loop ends and bad bytes count as part of a word.
std::uint64_t body_word_count(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  std::int32_t i = 0;
  const auto len = static_cast<std::int32_t>(text.size());
  while (i < len) {
    // The box is matched before any white space test, since its inner space would split it in two:
    // "[ ] milk" counts 2, the same as "[x] milk".
    if (text.substr(static_cast<std::size_t>(i), 3) == "[ ]") {
      if (!in_word) ++words;
      in_word = true;
      i += 3;
      continue;
    }
    UChar32 c;
    U8_NEXT(text.data(), i, len, c);
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      in_word = false;
    } else if (!in_word) {
      ++words;
      in_word = true;
    }
  }
  return words;
}

std::string body_hash_of(std::string_view text) { return sha256_hex(text); }

BodyParts body_parts_from_html(std::string_view html, const KeepPicture& keep_picture,
                               const ClaudeTextCompute& claude_text) {
  SanitizedBody body = body_sanitize(html, keep_picture);
  PlainText pt = body_plain_text(*body.root);
  BodyParts parts;
  parts.word_count = body_word_count(pt.text);
  parts.body_hash = body_hash_of(pt.text);
  // An empty function leaves claude unset, which a caller can tell from an empty text.
  if (claude_text) parts.claude = claude_text(*body.root);
  // The moves come last because the count and the hash above still read pt.text.
  parts.html = std::move(body.html);
  parts.plain_text = std::move(pt.text);
  parts.attachment_refs = std::move(body.attachment_refs);
  parts.pre_spans = std::move(pt.pre_spans);
  parts.code_spans = std::move(pt.code_spans);
  return parts;
}

PlainText body_plain_text_of_html(std::string_view html, const KeepPicture& keep_picture) {
  SanitizedBody body = body_sanitize(html, keep_picture);
  return body_plain_text(*body.root);
}

std::string body_sanitize_for_vault(std::string_view html) {
  SanitizedBody body = body_sanitize(html, keep_no_picture(), SanitizeOptions{.secret = true});
  PlainText pt = body_plain_text(*body.root, /*secret=*/true);
  // A std::string frees its buffer without zeroing it.
  secure_wipe(body.html);
  return std::move(pt.text);
}

}  // namespace quillory
