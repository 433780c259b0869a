// Word sets: the vocabulary a text, a tag name or a stack name stands for
// when organisation suggestions compare them.
//
// A word is a maximal run of Unicode alphanumeric characters at least three
// characters long, lower-cased with full case mapping in the root locale;
// only the first 256 such words count, which bounds the work on long texts.
// Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace quillory {

using WordSet = std::set<std::string>;

inline constexpr std::size_t kWordSetMaxWords = 256;

[[nodiscard]] WordSet word_set(std::string_view text);

// Whether every word of `part` is in `whole`.
[[nodiscard]] bool word_set_contains(const WordSet& whole, const WordSet& part);

// |a ∩ b|.
[[nodiscard]] std::size_t word_set_common(const WordSet& a, const WordSet& b);

}  // namespace quillory
