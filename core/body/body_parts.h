// The parts record of a stored body, and the body's plain text for callers
// that start from HTML.
//
// body_parts_from_html sanitises once and draws everything the body store
// writes from that one tree: the HTML, the plain text and its spans, the
// word count, the SHA-256 of the plain text and the picture ids, and, when
// the caller passes the Claude-text computation, the Claude-visible text of
// the same tree. Nothing here fails. Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/body/plain_text.h"
#include "core/body/sanitize.h"

namespace quillory {

// Computes the Claude-visible text of a sanitised body's root. The Claude
// text module supplies it; this module cannot depend on that one.
using ClaudeTextCompute = std::function<std::string(const Node& root)>;

struct BodyParts {
  std::string html;
  std::string plain_text;
  std::string body_hash;  // SHA-256 of plain_text, 64 lower-case hex digits
  std::vector<std::string> attachment_refs;
  std::vector<Span> pre_spans;
  std::vector<Span> code_spans;
  std::optional<std::string> claude;  // only when the caller asked for it
  std::uint64_t word_count = 0;
};

// With an empty `claude_text`, the Claude-visible text is not computed.
[[nodiscard]] BodyParts body_parts_from_html(std::string_view html, const KeepPicture& keep_picture,
                                             const ClaudeTextCompute& claude_text = {});

// body_sanitize, then body_plain_text.
[[nodiscard]] PlainText body_plain_text_of_html(std::string_view html, const KeepPicture& keep_picture);

// The plain text of a body about to be sealed: sanitised keeping no picture;
// every buffer that held the body (the parse, the trees, the sanitised HTML)
// is zeroed before it is freed. The caller owns, and wipes, the answer.
[[nodiscard]] std::string body_sanitize_for_vault(std::string_view html);

// Maximal runs of non-white-space characters, with every "[ ]" read as "[x]"
// so that an unticked box counts like a ticked one.
[[nodiscard]] std::uint64_t body_word_count(std::string_view plain_text);

// SHA-256 of the bytes as 64 lower-case hex digits.
[[nodiscard]] std::string body_hash_of(std::string_view plain_text);

}  // namespace quillory
