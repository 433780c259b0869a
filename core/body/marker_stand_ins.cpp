/*
 * Finds two private-use characters to carry the selection markers through HTML parsing, writes
 * them into the markup, and turns them back into markers in the resulting node tree. The free path
 * scans the text once for characters it holds or names, so a later plain search and replace can
 * treat each hit as a marker. When fewer than two are free, the caller parses two copies of the
 * text, the second with start and end exchanged, and the restore walks both trees in step. Both
 * restores use an explicit stack, so tree depth costs heap rather than call stack.
 */
#include "core/body/marker_stand_ins.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/text/utf8_encode.h"

namespace quillory {
namespace {

constexpr std::string_view kSelectionStart = "\uFDD0";
constexpr std::string_view kSelectionEnd = "\uFDD1";
constexpr std::string_view kReplacement = "\uFFFD";
// One past the last code point: it sizes the presence table and doubles as the "too large" value,
// so it must never be used as an index.
constexpr char32_t kCodeSpace = 0x110000;

// The private-use ranges, in the order their characters are tried: the
// planes first, whose characters no text is likely to hold.
constexpr std::array<std::pair<char32_t, char32_t>, 3> kPrivateUse = {
    {{0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}, {0xE000, 0xF8FF}}};

std::string utf8_of(char32_t c) {
  std::string out;
  text_append_utf8(out, c);
  return out;
}

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// "&#" at `i`: the code point the reference names (one past the code space
// when it is larger) and where its digits end; the parser reads it with or
// without the closing ";".
std::pair<char32_t, std::size_t> numeric_reference(std::string_view s, std::size_t i) {
  std::size_t at = i + 2;
  unsigned base = 10;
  if (at < s.size() && (s[at] == 'x' || s[at] == 'X')) {
    base = 16;
    ++at;
  }
  char32_t value = 0;
  for (; at < s.size(); ++at) {
    const char c = s[at];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    // Clamping at each digit keeps a long reference from wrapping round to a small value: the
    // largest step, 0x110000 * 16 + 15, still fits in 32 bits, and a clamped value stays clamped.
    value = std::min<char32_t>(value * base + digit, kCodeSpace);
  }
  return {value, at};
}

// Every code point the text holds or names by a numeric reference, in one
// pass. Bytes that are not well-formed UTF-8 become U+FFFD and name nothing.
std::vector<bool> present_code_points(std::string_view s) {
  std::vector<bool> present(kCodeSpace);
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '&' && i + 1 < s.size() && s[i + 1] == '#') {
      const auto [value, end] = numeric_reference(s, i);
      if (value < kCodeSpace) present[value] = true;
      i = end;
      continue;
    }
    std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    std::size_t k = 1;
    for (; k < length && i + k < s.size() && continuation(static_cast<unsigned char>(s[i + k])); ++k) {
      // Each continuation byte adds six bits: F3 B0 80 80 goes 0x3, 0xF0, 0x3C00, 0xF0000.
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (k == length && c < kCodeSpace) present[c] = true;
    // A sequence cut short advances only past the bytes it used, so in E2 82 41 the 0x41 is still
    // read as a character of its own.
    i += k;
  }
  return present;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// `run` with the positions where it holds one stand-in and `swapped` holds
// the other given back as the start and end texts.
void unswap(std::string& run, const std::string& swapped, const MarkerStandIns& s, std::string_view start,
            std::string_view end) {
  // Positions are compared byte for byte, which needs runs of equal length; otherwise the text is
  // left as it is.
  if (run.size() != swapped.size() || run == swapped) return;
  std::string out;
  out.reserve(run.size());
  for (std::size_t i = 0; i < run.size();) {
    const bool at_start = run.compare(i, s.start.size(), s.start) == 0 &&
                          swapped.compare(i, s.end.size(), s.end) == 0;
    const bool at_end = !at_start && run.compare(i, s.end.size(), s.end) == 0 &&
                        swapped.compare(i, s.start.size(), s.start) == 0;
    if (at_start || at_end) {
      out += at_start ? start : end;
      i += s.start.size();
    } else {
      out += run[i++];
    }
  }
  run = std::move(out);
}

bool lines_up(const Node& a, const Node& b) {
  return a.kind == b.kind && a.name == b.name && a.children.size() == b.children.size() &&
         a.attributes.size() == b.attributes.size();
}

}  // namespace

std::optional<MarkerStandIns> marker_stand_ins_free(std::string_view html) {
  const std::vector<bool> present = present_code_points(html);
  std::vector<std::string> free;
  for (const auto& [first, last] : kPrivateUse) {
    // Stops at the second free character; a text that names only U+F0000 gets U+F0001 and U+F0002.
    for (char32_t c = first; c <= last && free.size() < 2; ++c) {
      if (!present[c]) free.push_back(utf8_of(c));
    }
  }
  if (free.size() < 2) return std::nullopt;
  return MarkerStandIns{std::move(free[0]), std::move(free[1])};
}

// Both encode to four bytes, so exchanging them keeps every offset, as unswap requires.
MarkerStandIns marker_stand_ins_any() { return {utf8_of(0xF0000), utf8_of(0xF0001)}; }

std::string marker_stand_ins_put(std::string_view html, const MarkerStandIns& stand_ins) {
  std::string out(html);
  replace_all(out, kSelectionStart, stand_ins.start);
  replace_all(out, kSelectionEnd, stand_ins.end);
  return out;
}

void marker_stand_ins_restore(Node& root, const MarkerStandIns& stand_ins) {
  std::vector<Node*> todo{&root};
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    if (n->kind == NodeKind::text) {
      replace_all(n->text, stand_ins.start, kSelectionStart);
      replace_all(n->text, stand_ins.end, kSelectionEnd);
    }
    for (Attribute& a : n->attributes) {
      replace_all(a.value, stand_ins.start, kReplacement);
      replace_all(a.value, stand_ins.end, kReplacement);
    }
    todo.insert(todo.end(), n->children.begin(), n->children.end());
  }
}

void marker_stand_ins_restore_swapped(Node& run, const Node& swapped, const MarkerStandIns& stand_ins) {
  std::vector<std::pair<Node*, const Node*>> todo{{&run, &swapped}};
  while (!todo.empty()) {
    auto [a, b] = todo.back();
    todo.pop_back();
    // A mismatch skips the whole subtree; past this check, indexes into one node's attributes and
    // children are valid for the other's.
    if (!lines_up(*a, *b)) continue;
    if (a->kind == NodeKind::text) unswap(a->text, b->text, stand_ins, kSelectionStart, kSelectionEnd);
    for (std::size_t i = 0; i < a->attributes.size(); ++i) {
      unswap(a->attributes[i].value, b->attributes[i].value, stand_ins, kReplacement, kReplacement);
    }
    for (std::size_t i = 0; i < a->children.size(); ++i) todo.emplace_back(a->children[i], b->children[i]);
  }
}

}  // namespace quillory
