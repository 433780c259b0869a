// Regex: one compiled PCRE2 pattern, as the detectors use it.
//
// Patterns compile with UTF and UCP, so \d, \s, \b and \p{..} are Unicode-aware,
// `$` matches only at the very end (or before a line feed under (?m)), and the
// line-feed convention is LF. JIT is used where the platform offers it. Every
// match runs under a match limit and a depth limit: note text is outside input,
// so an attempt that would backtrack without end stops at its limit and counts
// as no match at that start position; the search goes on from the next one.
// (The limits count backtracking points, not the retries of one
// repeated character class against a neighbouring one; a pattern of that shape
// needs its input bounded by its caller.) Invalid UTF-8 in a subject never
// matches inside the bad bytes.
//
// A Regex is immutable after construction and may be shared by any number of
// threads; each thread keeps its own match context and JIT stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillory::detect {

struct Limits {
  std::uint32_t match = 100'000;  // backtracking steps of one match attempt
  std::uint32_t depth = 10'000;   // nested backtracking frames
};

// One match: group 0 is the whole match. An unset group has start == npos.
class RegexMatch {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  [[nodiscard]] std::size_t start() const { return spans_[0]; }
  [[nodiscard]] std::size_t end() const { return spans_[1]; }
  [[nodiscard]] bool has(int group) const {
    return group >= 0 && static_cast<std::size_t>(group) * 2 + 1 < spans_.size() &&
           spans_[static_cast<std::size_t>(group) * 2] != npos;
  }
  [[nodiscard]] std::size_t group_start(int group) const { return spans_[static_cast<std::size_t>(group) * 2]; }
  [[nodiscard]] std::size_t group_end(int group) const { return spans_[static_cast<std::size_t>(group) * 2 + 1]; }
  // The group's text within `subject`, or empty when unset.
  [[nodiscard]] std::string_view text(std::string_view subject, int group = 0) const {
    if (!has(group)) return {};
    return subject.substr(group_start(group), group_end(group) - group_start(group));
  }

 private:
  friend class Regex;
  std::vector<std::size_t> spans_;
};

class Regex {
 public:
  explicit Regex(std::string_view pattern, Limits limits = {});
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // False when the pattern did not compile (a programming error the tests catch).
  [[nodiscard]] bool ok() const { return code_ != nullptr; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] const std::string& pattern() const { return pattern_; }

  // The first match that starts at or after `from`. The whole of `subject` is
  // the text (so \b and look-behind see the bytes before `from`).
  [[nodiscard]] std::optional<RegexMatch> find(std::string_view subject, std::size_t from = 0) const;
  [[nodiscard]] bool is_match(std::string_view subject) const { return find(subject).has_value(); }

  // Every non-overlapping match, left to right (leftmost-first). An empty match
  // moves the search one character on.
  template <class F>
  void for_each(std::string_view subject, F&& f) const {
    std::size_t from = 0;
    while (from <= subject.size()) {
      auto m = find(subject, from);
      if (!m) return;
      const std::size_t e = m->end();
      if constexpr (std::is_same_v<decltype(f(*m)), bool>) {
        if (!f(*m)) return;
      } else {
        f(*m);
      }
      if (e == m->start()) {
        if (e >= subject.size()) return;
        from = e + 1;
        while (from < subject.size() && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80) ++from;
      } else {
        from = e;
      }
    }
  }
  [[nodiscard]] std::vector<RegexMatch> find_all(std::string_view subject) const;

  // Index of a named group, or -1.
  [[nodiscard]] int group_index(std::string_view name) const;

 private:

  // The same pattern bound to its start position, compiled on first need.
  [[nodiscard]] void* anchored_code() const;

  std::string pattern_;
  std::string error_;
  void* code_ = nullptr;  // pcre2_code_8*
  mutable std::once_flag anchored_once_;
  mutable void* anchored_ = nullptr;  // pcre2_code_8*, set once under anchored_once_
  std::uint32_t groups_ = 0;
  Limits limits_;
};

}  // namespace quillory::detect
