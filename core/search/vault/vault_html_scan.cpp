// The scan runs one forward pass: a fast filter finds the places where the
// folded needle occurs at all, and the html's structure (tags, comments,
// entities, text runs) is walked only as far as the latest such place. Most
// sealed notes hold no occurrence anywhere, and those cost one filter pass.
#include "core/search/vault/vault_html_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillory {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

char fold_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool entity_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The length of the entity starting at `at` ("&", 1 to 10 name characters,
// ";"; 12 bytes at most), or 0 when no entity starts there.
std::size_t entity_at(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  while (i < s.size() && i - at - 1 < 10 && entity_char(s[i])) ++i;
  const std::size_t name = i - at - 1;
  if (name == 0 || i >= s.size() || s[i] != ';') return 0;
  return i - at + 1;
}

bool folded_equal_at(std::string_view html, std::size_t at, std::string_view needle) {
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (fold_byte(html[at + k]) != needle[k]) return false;
  }
  return true;
}

// Sixteen bytes compared at once. Setting bit 0x20 folds A-Z like fold_byte() does
// and maps a few other bytes together, so equal folded bytes always agree
// under it: the filter may let a place through, never drop one.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Lanes);

Lanes load(const char* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool any_lane(Lanes v) {
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The first place at or after `from` where the folded needle occurs.
std::size_t find_folded(std::string_view html, std::string_view needle, std::size_t from) {
  const std::size_t n = needle.size();
  if (html.size() < n) return kNone;
  const std::size_t last_start = html.size() - n;
  const auto first = static_cast<std::uint8_t>(needle.front() | 0x20);
  const auto final = static_cast<std::uint8_t>(needle.back() | 0x20);
  const char* const data = html.data();
  std::size_t at = from;
  // Whole blocks whose last-byte load stays inside the html.
  while (at + (n - 1) + kLanes <= html.size()) {
    const Lanes hits = ((load(data + at) | 0x20) == first) & ((load(data + at + n - 1) | 0x20) == final);
    if (any_lane(hits)) {
      for (std::size_t k = 0; k < kLanes; ++k) {
        if (hits[k] != 0 && folded_equal_at(html, at + k, needle)) return at + k;
      }
    }
    at += kLanes;
  }
  for (; at <= last_start; ++at) {
    if (folded_equal_at(html, at, needle)) return at;
  }
  return kNone;
}

// The html cut into consecutive stretches, each a text run or not, walked
// forward on demand.
class Stretches {
 public:
  explicit Stretches(std::string_view html) : html_(html) {}

  // Moves on until the stretch holding `at` is current. False when the rest
  // of the html from `at` on can hold no text (an open comment).
  bool reach(std::size_t at) {
    while (end_ <= at) {
      if (!advance()) return false;
    }
    return true;
  }
  [[nodiscard]] bool text() const { return text_; }
  [[nodiscard]] std::size_t end() const { return end_; }

 private:
  bool advance() {
    const std::size_t at = end_;
    text_ = false;
    if (html_[at] == '<') {
      if (html_.substr(at + 1, 3) == "!--") {
        const std::size_t close = html_.find("-->", at + 4);
        if (close == kNone) return false;
        end_ = close + 3;
        return true;
      }
      const std::size_t close = html_.find('>', at + 1);
      end_ = close == kNone ? html_.size() : close + 1;
      return true;
    }
    if (html_[at] == '&') {
      if (const std::size_t len = entity_at(html_, at); len > 0) {
        end_ = at + len;
        return true;
      }
    }
    // A text run: up to the next tag or the next "&" that starts an entity.
    const std::size_t tag = std::min(html_.find('<', at + 1), html_.size());
    end_ = tag;
    for (std::size_t amp = html_.find('&', at + 1); amp < tag; amp = html_.find('&', amp + 1)) {
      if (entity_at(html_, amp) > 0) {
        end_ = amp;
        break;
      }
    }
    text_ = true;
    return true;
  }

  std::string_view html_;
  std::size_t end_ = 0;
  bool text_ = false;
};

}  // namespace

bool vault_search_html_contains(std::string_view html, std::string_view needle) {
  if (needle.empty()) return false;
  Stretches stretches(html);
  for (std::size_t at = find_folded(html, needle, 0); at != kNone; at = find_folded(html, needle, at)) {
    if (!stretches.reach(at)) return false;
    if (stretches.text() && at + needle.size() <= stretches.end()) return true;
    // No later place inside this stretch can lie within one run either.
    at = stretches.end();
  }
  return false;
}

}  // namespace quillory
