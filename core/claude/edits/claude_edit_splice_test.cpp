// Splicing random edits into random bodies through the Claude text renderer,
// as an accepted edit does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/body/sanitize.h"
#include "core/body/splice.h"
#include "core/claude/claude_text.h"

namespace quillory {
namespace {

// Bodies that mix everything an edit may run across: blocks inside inline
// elements, lists, quotations, preformatted text, tables with blocks in their
// cells, checkboxes, pictures and text at the top level.
class BodyMaker {
 public:
  explicit BodyMaker(unsigned seed) : rng_(seed) {}

  std::string body() { return children(2 + pick(3)); }

  // A byte offset into `text` on a character boundary, often at a line or cell break.
  std::size_t offset(const std::string& text) {
    std::size_t at = pick(text.size() + 1);
    if (pick(3) == 0) {
      const std::size_t brk = text.find_first_of("\n\t", at);
      if (brk != std::string::npos) at = brk + pick(2);
    }
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
  }

  std::string replacement(const std::string& replaced) {
    static const char* const kTexts[] = {"", "X", "X\nY", "\n", "A\n\nB", "Z\n"};
    return pick(7) == 0 ? replaced : kTexts[pick(6)];
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string text() {
    static const char* const kTexts[] = {"ab", "c d", "\xC3\xA9", " ", "yz ", "\n"};
    return kTexts[pick(6)];
  }

  std::string children(int depth) {
    std::string out;
    for (std::size_t n = 1 + pick(3); n > 0; --n) out += node(depth - 1);
    return out;
  }

  std::string node(int depth) {
    if (depth <= 0) return text();
    const auto wrap = [&](const char* open, const char* close) { return open + children(depth) + close; };
    switch (pick(18)) {
      case 0: case 1: return text();
      case 2: return wrap("<p>", "</p>");
      case 3: return wrap("<p class=\"k\">", "</p>");
      case 4: return wrap("<strong>", "</strong>");
      case 5: return wrap("<em>", "</em>");
      case 6: return wrap("<a href=\"https://example.com/\">", "</a>");
      case 7: return wrap("<code>", "</code>");
      case 8: return "<ul><li>" + children(depth) + "</li><li>" + children(depth) + "</li></ul>";
      case 9: return wrap("<blockquote>", "</blockquote>");
      case 10: return wrap("<pre>", "</pre>");
      case 11: return wrap("<h1>", "</h1>");
      case 12: return wrap("<li>", "</li>");
      case 13: return "<table><tbody><tr><td>" + children(depth) + "</td><td>" + children(depth) +
                      "</td></tr><tr><th>" + children(depth) + "</th></tr></tbody></table>";
      case 14: return "<br>";
      case 15: return "<img src=\"attachment://" + std::string(64, 'a') + "\">";
      case 16: return "<input type=\"checkbox\">";
      default: return "<hr>";
    }
  }

  std::mt19937 rng_;
};

// Every node reached once from the root, each child pointing back at its
// parent: no cycle, no node in two places.
bool sound_tree(const Node* root) {
  std::unordered_set<const Node*> seen;
  std::vector<const Node*> todo{root};
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) return false;
    for (const Node* c : n->children) {
      if (c == nullptr || c->parent != n) return false;
      todo.push_back(c);
    }
  }
  return root->parent == nullptr;
}

// Splices random edits into random bodies: 0 when every splice left a sound
// tree and every answer rendered as asked, else what went wrong.
int splice_random_edits() {
  BodyMaker make(20240611);
  int applied = 0;
  for (int round = 0; round < 100; ++round) {
    const std::string html = make.body();
    const std::string text = claude_text_render_with_map(*body_sanitize(html, keep_every_picture()).root, nullptr);
    for (int e = 0; e < 6; ++e) {
      std::size_t start = make.offset(text);
      std::size_t end = make.offset(text);
      if (start > end) std::swap(start, end);
      if (start == end) continue;
      const std::string rep = make.replacement(text.substr(start, end - start));
      SanitizedBody tree = body_sanitize(html, keep_every_picture());
      EditMap map;
      (void)claude_text_render_with_map(*tree.root, &map);
      (void)body_splice_range(*tree.document, map, start, end, rep);
      if (!sound_tree(tree.root)) return 2;
      const auto out = body_claude_splice(html, BodyEdit{start, end, rep}, claude_text_render_with_map);
      if (!out) continue;
      ++applied;
      const std::string again = claude_text_render_with_map(*body_sanitize(*out, keep_every_picture()).root, nullptr);
      if (again != text.substr(0, start) + rep + text.substr(end)) return 3;
    }
  }
  return applied > 80 ? 0 : 4;  // the bodies do take edits
}

// Each splice answers (the child's alarm ends a splice that never does), leaves
// a sound tree whether it applies or not, and what it answers renders as asked.
// The alarm only catches a hang: the 600 splices take a few seconds alone and
// many times that on a loaded machine, so it is set far beyond either.
TEST(ClaudeEditSpliceDeathTest, RandomEditsOfRandomBodiesAnswerInTimeAndKeepTheTreeSound) {
  EXPECT_EXIT(
      {
        alarm(300);
        std::_Exit(splice_random_edits());
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillory
