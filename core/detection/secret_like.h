// Secret-like text: the byte ranges of a text that look like passwords, tokens,
// keys or private keys, so that whatever Claude would see there is hidden.
//
// detect_secret_like_spans runs six stages (long and keyword-led tokens,
// key/value assignments, passwords in URLs, base64 runs, command-line user
// options, private-key blocks) over the text with invisible marks removed, and
// answers sorted, disjoint, non-touching ranges in the offsets of the text as
// given. The same token finder serves the kind detector in its own mode.
//
// Pure functions of the text; any thread may call them. The patterns they use
// are compiled once per process.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hints/hints.h"
#include "core/detection/unicode_scan.h"

namespace quillory {

using ByteRange = std::pair<std::size_t, std::size_t>;

inline constexpr std::array<std::string_view, 15> secret_keywords = {
    "password", "passwd", "pass",   "pwd", "pw",     "passphrase", "passcode",   "pin",
    "secret",   "token",  "key",    "apikey", "license", "credential", "credentials"};
inline constexpr std::array<std::string_view, 6> token_keywords = {"key",      "token",  "password",
                                                                   "passcode", "secret", "license"};

// Masking (for what Claude sees) or detector (for the kind detector's hint).
enum class SecretScanMode { masking, detector };

[[nodiscard]] std::vector<ByteRange> detect_secret_like_spans(std::string_view text);

// Long tokens, keyword-led tokens and key groups among `tokens` (the text's
// white-space tokens). A candidate overlapping an excluded range is dropped; a
// keyword token overlapping an excluded span is passed over. Sorted, exact
// duplicates removed (they may overlap).
[[nodiscard]] std::vector<ByteRange> secret_token_find(std::string_view text, std::span<const detect::Token> tokens,
                                                       std::span<const ByteRange> excluded_ranges,
                                                       std::span<const Span> excluded_spans, SecretScanMode mode);

// Whether the text holds one of the keywords as a word part (camelCase, '-',
// '.' and '_' split parts), or with `affix` also as a part's beginning or end.
[[nodiscard]] bool secret_keyword_match(std::string_view text, std::span<const std::string_view> keywords,
                                        bool affix);

// Whether any word of a short text (a table cell) names a secret.
[[nodiscard]] bool text_has_secret_keyword(std::string_view text);

}  // namespace quillory
