// The link finder: web links and e-mail addresses in plain text, as byte spans.
//
// `URL_FINDER` finds URLs with a scheme ("https://...") and without one
// ("www.example.com/x", "example.org"); internationalised names are allowed.
// `EMAIL_FINDER` finds e-mail addresses whose domain holds a dot. Both report
// non-overlapping spans left to right, with trailing punctuation and unbalanced
// closing brackets left outside the link, as a reader would expect.
//
// Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillory::detect {

struct LinkSpan {
  std::uint32_t start;
  std::uint32_t end;
  bool operator==(const LinkSpan&) const = default;
};

class LinkFinder {
 public:
  enum class Mode { urls, emails };
  explicit constexpr LinkFinder(Mode mode) : mode_(mode) {}
  [[nodiscard]] std::vector<LinkSpan> find(std::string_view text) const;

 private:
  Mode mode_;
};

// The two configured finders, built once and shared.
const LinkFinder& URL_FINDER();
const LinkFinder& EMAIL_FINDER();

}  // namespace quillory::detect
