/*
 * Scans text for hashtags and for web links. Tag detection first folds the code spans and the
 * colour, link and secret spans of an earlier analysis into one sorted list, then runs the tag
 * pattern and drops matches that overlap that list, so the Detection passed in must come from the
 * same text. Link detection needs no analysis; it filters the link finder's results by prefix and
 * removes repeats.
 */
#include "core/detection/hashtags.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/detection/link_finder.h"
#include "core/detection/patterns.h"
#include "core/detection/unicode_scan.h"

namespace quillory {

namespace {

// Words that start preprocessor lines and regions in pasted code.
constexpr std::array<std::string_view, 13> kCodeWords = {"if",     "elif",   "else",      "endif",   "ifdef",
                                                         "ifndef", "undef",  "define",    "include", "pragma",
                                                         "region", "endregion", "nullable"};

constexpr std::size_t kMaxTags = 20;
constexpr std::size_t kMaxTagChars = 50;

}  // namespace

std::vector<std::string> detect_hashtags(std::string_view text, std::span<const Span> code_blocks,
                                         std::span<const Span> inline_code, const Detection& detection) {
  // Excluded ranges, sorted, with overlapping or touching ones merged.
  std::vector<Span> ex(code_blocks.begin(), code_blocks.end());
  ex.insert(ex.end(), inline_code.begin(), inline_code.end());
  ex.insert(ex.end(), detection.hints.colors.begin(), detection.hints.colors.end());
  ex.insert(ex.end(), detection.hints.urls.begin(), detection.hints.urls.end());
  ex.insert(ex.end(), detection.hints.secretLike.begin(), detection.hints.secretLike.end());
  std::sort(ex.begin(), ex.end());
  std::vector<Span> merged;
  for (const Span& s : ex) {
    if (!merged.empty() && s.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, s.end);
    } else {
      merged.push_back(s);
    }
  }
  // Merged ranges are disjoint and ascending, so their ends ascend too, which the binary search
  // relies on. It finds the first range ending after s; with a range from 0 to 2, a tag from 3 to
  // 5 passes.
  const auto excluded = [&](std::size_t s, std::size_t e) {
    auto it = std::partition_point(merged.begin(), merged.end(), [&](const Span& r) { return r.end <= s; });
    return it != merged.end() && it->start < e;
  };

  std::vector<std::string> tags;
  detect::patterns::HASHTAG().for_each(text, [&](const detect::RegexMatch& m) {
    const std::size_t word_start = m.group_start(1);
    const std::size_t hash = word_start - 1;
    if (excluded(hash, m.group_end(1))) return true;
    std::string_view word = m.text(text, 1);
    while (!word.empty() && (word.back() == '_' || word.back() == '-')) word.remove_suffix(1);
    // Counts characters, not bytes, and runs after trimming, so "work-" is compared below as
    // "work" and a word of only dashes is dropped.
    if (word.empty() || detect::utf8_count(word) > kMaxTagChars) return true;
    for (auto w : kCodeWords) {
      if (detect::ascii_iequals(word, w)) return true;
    }
    for (const auto& t : tags) {
      if (detect::ascii_iequals(word, t)) return true;
    }
    tags.emplace_back(word);
    // False stops the scan at the twentieth tag.
    return tags.size() < kMaxTags;
  });
  return tags;
}

std::vector<std::string> detect_urls(std::string_view text) {
  std::vector<std::string> out;
  // The views point into text, so it must outlive the set; comparison is exact, and links
  // differing only in case both stay.
  std::unordered_set<std::string_view> seen;
  for (const detect::LinkSpan& l : detect::URL_FINDER().find(text)) {
    const std::string_view s = text.substr(l.start, l.end - l.start);
    const bool web = (detect::ascii_istarts_with(s, "http://") && s.size() >= 7) ||
                     (detect::ascii_istarts_with(s, "https://") && s.size() >= 8) ||
                     (detect::ascii_istarts_with(s, "www.") && s.size() >= 4);
    if (!web) continue;
    if (seen.insert(s).second) out.emplace_back(s);
  }
  return out;
}

}  // namespace quillory
