#include "core/body/splice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/body/sanitize.h"

namespace quillory {
namespace {

// A renderer with the Claude text's line, text-run and boundary rules for
// paragraphs, headings, lists, quotations, line breaks, pictures and plain
// table cells: enough to drive the splice the way the real renderer does.
class TestRenderer {
 public:
  explicit TestRenderer(EditMap* map) : map_(map) {}

  std::string run(Node& root) {
    render(root);
    close_line(TreePosition{&root, root.children.size()});
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) out.push_back('\n');
      out += lines_[i];
    }
    return out;
  }

 private:
  void open_line(TreePosition at) {
    if (open_) return;
    open_ = std::string();
    if (map_ != nullptr && awaiting_next_) map_->boundaries.back().next_line = at;
    awaiting_next_ = false;
  }

  void close_line(TreePosition at) {
    if (!open_) return;
    const std::size_t end = line_start_ + open_->size();
    if (map_ != nullptr) {
      map_->boundaries.push_back(EditBoundary{end, at, std::nullopt});
      awaiting_next_ = true;
    }
    lines_.push_back(*open_);
    open_.reset();
    line_start_ = end + 1;
  }

  static bool blank(const std::string& s) { return s.find_first_not_of(" \t\n") == std::string::npos; }

  void text(Node* n, TreePosition at) {
    std::string t = n->text;
    if (in_cell_ > 0) {
      if (blank(t)) return;
      for (char& c : t) {
        if (c == '\t' || c == '\n') c = ' ';
      }
    } else if (!open_ && blank(t)) {
      return;
    }
    open_line(at);
    const std::size_t start = line_start_ + open_->size();
    if (map_ != nullptr) map_->runs.push_back(EditRun{n, start, start + t.size(), 0});
    open_->append(t);
  }

  void render(Node& node) {
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      Node* c = node.children[i];
      const TreePosition at{&node, i};
      const TreePosition after{c, c->children.size()};
      if (c->is_text()) {
        text(c, at);
        continue;
      }
      if (!c->is_element()) continue;
      const std::string& n = c->name;
      if (n == "p" || n == "h1" || n == "h2" || n == "h3") {
        close_line(at);
        render(*c);
        open_line(TreePosition{c, c->children.size()});
        close_line(TreePosition{c, c->children.size()});
      } else if (n == "ul" || n == "ol" || n == "li" || n == "blockquote" || n == "table") {
        close_line(at);
        render(*c);
        close_line(after);
      } else if (n == "br") {
        open_line(at);
        close_line(at);
      } else if (n == "tr") {
        close_line(at);
        open_line(at);
        cell_ = 0;
        render(*c);
        close_line(after);
      } else if (n == "td" || n == "th") {
        if (cell_++ > 0) open_->push_back('\t');
        ++in_cell_;
        render(*c);
        --in_cell_;
      } else if (n != "img") {
        render(*c);
      }
    }
  }

  EditMap* map_;
  std::vector<std::string> lines_;
  std::optional<std::string> open_;
  std::size_t line_start_ = 0;
  bool awaiting_next_ = false;
  int in_cell_ = 0;
  int cell_ = 0;
};

std::string test_render(Node& root, EditMap* map) { return TestRenderer(map).run(root); }

std::string rendered(const std::string& html) {
  SanitizedBody b = body_sanitize(html, keep_every_picture());
  return test_render(*b.root, nullptr);
}

const std::string kP1 = "attachment://" + std::string(64, '1');
const std::string kP2 = "attachment://" + std::string(64, '2');

struct SpliceCase {
  const char* name;
  std::string html;
  std::string from;  // the rendered text the edit replaces: first occurrence
  std::string to;
  std::optional<std::string> result;
};

class SpliceCases : public testing::TestWithParam<SpliceCase> {};

TEST_P(SpliceCases, NewBody) {
  const SpliceCase& c = GetParam();
  const std::string text = rendered(c.html);
  const std::size_t at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << text;
  const std::optional<std::string> out =
      body_claude_splice(c.html, BodyEdit{at, at + c.from.size(), c.to}, test_render);
  EXPECT_EQ(out, c.result);
  if (out) {
    EXPECT_EQ(rendered(*out), text.substr(0, at) + c.to + text.substr(at + c.from.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SpliceCases,
    testing::Values(
        SpliceCase{"word_inside_bold", "<p>Hello <strong>world</strong></p>", "world", "there",
             "<p>Hello <strong>there</strong></p>"},
        // The markers sit inside the em, so the whole new text lands there.
        SpliceCase{"same_text_renders_the_same", "<p>a <em>b</em> c</p><ul><li>d</li></ul>", "b c", "b c",
             "<p>a <em>b c</em></p><ul><li>d</li></ul>"},
        SpliceCase{"across_paragraphs_joins_them", "<p>abc</p><p>def</p>", "bc\nd", "X", "<p>aXef</p>"},
        SpliceCase{"line_break_only_joins", "<p>ab</p><p>cd</p>", "\n", "", "<p>abcd</p>"},
        SpliceCase{"across_list_items_keeps_the_list", "<ul><li>ab</li><li>cd</li></ul>", "b\nc", "",
             "<ul><li>ad</li></ul>"},
        SpliceCase{"two_lines_split_the_paragraph_and_its_formatting",
             "<p class=\"part\" style=\"text-align: center\">Hello <strong>world</strong> today</p>", "world",
             "A\nB",
             "<p class=\"part\" style=\"text-align: center\">Hello <strong>A</strong></p>"
             "<p class=\"part\" style=\"text-align: center\"><strong>B</strong> today</p>"},
        SpliceCase{"two_lines_in_a_list_item_use_br", "<ul><li>ab</li></ul>", "b", "X\nY",
             "<ul><li>aX<br>Y</li></ul>"},
        SpliceCase{"picture_in_range_goes_others_stay",
             "<p>a<img src=\"" + kP1 + "\">bc<img src=\"" + kP2 + "\">d</p>", "ab", "X",
             "<p>Xc<img src=\"" + kP2 + "\">d</p>"},
        // Cutting "b" at its start leaves an empty text node in the em, so the
        // em is not empty and stays.
        SpliceCase{"deleted_inline_text_keeps_its_element", "<p>a<em>b</em>c</p>", "b", "", "<p>a<em></em>c</p>"},
        SpliceCase{"emptied_inline_is_removed", "<p>x</p><p><em>b</em>c</p>", "\nb", "", "<p>xc</p>"},
        // The root is the block of text at the body's top level.
        SpliceCase{"text_outside_any_paragraph", "Hello <em>big</em> world", "world", "there",
             "Hello <em>big</em> there"},
        SpliceCase{"across_cells_that_cannot_render_as_asked",
             "<table><tbody><tr><td>ab</td><td>cd</td></tr></tbody></table>", "b\tc", "X", std::nullopt}),
    [](const testing::TestParamInfo<SpliceCase>& info) { return std::string(info.param.name); });

TEST(Splice, OffsetsMustBeAValidNonEmptyRange) {
  const std::string html = "<p>h\xC3\xA9llo</p>";  // é is two bytes at 1..3
  struct Row {
    std::size_t start, end;
  };
  for (const Row r : {Row{2, 2}, Row{3, 2}, Row{2, 4}, Row{1, 2}, Row{0, 99}}) {
    EXPECT_FALSE(body_claude_splice(html, BodyEdit{r.start, r.end, "x"}, test_render).has_value())
        << r.start << ".." << r.end;
  }
  EXPECT_EQ(body_claude_splice(html, BodyEdit{1, 3, "e"}, test_render), "<p>hello</p>");
  EXPECT_FALSE(body_claude_splice(html, BodyEdit{0, 1, "x"}, ClaudeTextRenderer{}).has_value());
}

// A block inside an inline element, with the edit running from the block
// into the inline's text after it: the join would move the inline into the
// block it holds. The splice must answer nothing rather than build a tree that
// contains itself, and it runs in a child under an alarm, so that a regression
// fails in time instead of walking the cycle until memory runs out.
TEST(SpliceDeathTest, AJoinThatWouldNestABlockInItselfIsRefusedInTime) {
  const std::string html = "<strong><p>ab</p>cd</strong>";
  ASSERT_EQ(rendered(html), "ab\ncd");
  EXPECT_EXIT(
      {
        alarm(5);
        const bool spliced = body_claude_splice(html, BodyEdit{1, 4, "X"}, test_render).has_value();
        std::_Exit(spliced ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  // The same body still takes an edit inside its paragraph.
  EXPECT_EQ(body_claude_splice(html, BodyEdit{1, 2, "X"}, test_render), "<strong><p>aX</p>cd</strong>");
}

TEST(Splice, EndAfterTheLastLineHasNowhereToGo) {
  SanitizedBody b = body_sanitize("<p>ab</p>", keep_every_picture());
  EditMap map;
  ASSERT_EQ(test_render(*b.root, &map), "ab");
  // The line end at 2 has no next line, so an end of 3 maps nowhere.
  EXPECT_FALSE(body_splice_range(*b.document, map, 1, 3, "x"));
  EXPECT_FALSE(body_splice_range(*b.document, map, 1, 1, "x"));
}

}  // namespace
}  // namespace quillory
