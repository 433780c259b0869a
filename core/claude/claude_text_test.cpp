/*
 * Checks the rendering against small HTML bodies whose exact text, spans and edit map entries are
 * known, and tests the table helpers directly. Most tests go through render(), which switches both
 * recording options on and keeps the sanitised tree alive beside the results. The masking test
 * uses the public entry points instead, and the cost test builds its tree by hand and reads the
 * column counter from the state.
 */
#include "core/claude/claude_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/body/sanitize.h"

namespace quillory {
namespace {

const std::string kPic = "attachment://" + std::string(64, 'a');

struct Rendered {
  SanitizedBody body;  // the edit map points into this tree
  std::string text;
  ClaudeStructureSpans spans;
  EditMap map;
};

// Keeps pictures, unlike the entry points that take HTML, so that the walk meets img nodes and
// their spans can be checked.
Rendered render(const std::string& html) {
  Rendered r;
  r.body = body_sanitize(html, keep_every_picture());
  ClaudeRenderState state;
  state.spans.emplace();
  state.edit_map.emplace();
  body_claude_text_render(*r.body.root, state);
  // join() has to come before the two copies below, because it closes the last line and may still
  // add a boundary or a marker's atom.
  r.text = state.join();
  r.spans = *state.spans;
  r.map = *state.edit_map;
  return r;
}

// Spans count bytes, so a mask of four bullets is twelve long in UTF-8.
std::string cut(const std::string& text, Span s) { return text.substr(s.start, s.end - s.start); }

TEST(ClaudeTextTest, RenderingTable) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;
  };
  // Several cases turn on what is written when there is no text. The lone checkbox is flushed when
  // its item ends, the rule adds one empty line between "a" and "b", and the blank paragraph
  // leaves a single empty line, which joins to an empty string. In the last case the second cell
  // keeps its leading blank because cell() clears trim_next.
  const Case cases[] = {
      {"ticked item", R"(<ul><li><input type="checkbox" checked>Buy milk</li></ul>)", "[x] Buy milk"},
      {"empty unticked item", R"(<ul><li><input type="checkbox"></li></ul>)", "[ ] "},
      {"empty paragraph between", "<p>a</p><p></p><p>b</p>", "a\n\nb"},
      {"link text only", R"(<p>see <a href="https://x.io/docs">the docs</a></p>)", "see the docs"},
      {"picture is nothing", "<p>a<img src=\"" + kPic + "\">b</p>", "ab"},
      {"table row", "<table><tr><td>a</td><td>b</td></tr></table>", "a\tb"},
      {"cell with two paragraphs", "<table><tr><td><p>x</p><p>y</p></td></tr></table>", "x y"},
      {"code block keeps its white space", "<pre><code>a  b\n  c</code></pre>", "a  b\n  c"},
      {"line break", "<p>a<br>b</p>", "a\nb"},
      {"headings and quotes", "<h1>T</h1><blockquote><p>q</p></blockquote>", "T\nq"},
      {"rule", "<p>a</p><hr><p>b</p>", "a\n\nb"},
      {"cells with tabs and line feeds", "<table><tr><td>a\tb</td><td>c</td></tr></table>", "a b\tc"},
      {"white space only", "<p>  </p>\n  ", ""},
      {"nested lists without indentation", "<ul><li><p>a</p><ul><li><p>b</p></li></ul></li></ul>", "a\nb"},
      {"row span leaves no tab of its own",
       "<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a\tb\nc"},
      {"white space between formatted words of a cell",
       "<table><tr><td><p><strong>Hello</strong> <em>world</em></p></td></tr></table>", "Hello world"},
      {"a checkbox ending a cell trims nothing of the next",
       R"(<table><tr><td><p><input type="checkbox"></p></td><td><p> x</p></td></tr></table>)",
       "[ ] \t x"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.html).text, c.text) << c.what;
}

TEST(ClaudeTextTest, TableLabelsHideValues) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;
  };
  // A label acts to its right in any row, but downwards only from the first row. In the third case
  // "Password" hides "hunter2" beside it and also "a" below it, while "b" stands under a column
  // whose header was no label. "Secret" in a second row has nothing to its right, so "v" below it
  // stays.
  const Case cases[] = {
      {"value beside a label", "<table><tr><td>Password</td><td>hunter2</td></tr></table>",
       "Password\t\u2022\u2022\u2022\u2022"},
      {"column under a header",
       "<table><tr><td>Site</td><td>PIN</td></tr><tr><td>bank</td><td>1234</td></tr>"
       "<tr><td>gym</td><td></td></tr></table>",
       "Site\tPIN\nbank\t\u2022\u2022\u2022\u2022\ngym\t"},
      {"label row hides its column below",
       "<table><tr><td>Password</td><td>hunter2</td></tr><tr><td>a</td><td>b</td></tr></table>",
       "Password\t\u2022\u2022\u2022\u2022\n\u2022\u2022\u2022\u2022\tb"},
      {"one-cell label row after the first hides nothing",
       "<table><tr><td>x</td></tr><tr><td>Secret</td></tr><tr><td>v</td></tr></table>", "x\nSecret\nv"},
      {"one-cell label as the first row hides the first column",
       "<table><tr><td>Secret</td></tr><tr><td>v</td><td>w</td></tr></table>",
       "Secret\n\u2022\u2022\u2022\u2022\tw"},
      {"th label in a later row", "<table><tr><td>x</td><td>y</td></tr><tr><th>x</th><th>Token</th><td>v</td></tr></table>",
       "x\ty\nx\tToken\t\u2022\u2022\u2022\u2022"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.html).text, c.text) << c.what;
}

TEST(ClaudeTextTest, HiddenCellDropsWhatWasRecordedInsideIt) {
  const Rendered r = render(
      "<table><tr><td>Password</td><td><a href=\"https://x.io\">long secret</a></td></tr></table>");
  EXPECT_EQ(r.text, "Password\t\u2022\u2022\u2022\u2022");
  const std::size_t first = std::string("Password\t").size();
  // The link inside the hidden cell recorded an atom and a run at or past `first`; both must be
  // gone, or they would describe text that is no longer in the output.
  for (const Span& s : r.spans.atom_spans) EXPECT_LT(s.start, first);
  for (const auto& run : r.map.runs) EXPECT_LT(run.start, first);
  // One span for each cell. The second is recorded after the cut, so it covers the mask and not
  // the text it replaced.
  ASSERT_EQ(r.spans.block_spans.size(), 2u);
  EXPECT_EQ(cut(r.text, r.spans.block_spans[1]), "\u2022\u2022\u2022\u2022");
}

TEST(ClaudeTextTest, StructureSpans) {
  // A picture inside a line, between paragraphs, and at the very start.
  Rendered r = render("<p>ab<img src=\"" + kPic + "\">c</p>");
  ASSERT_EQ(r.spans.atom_spans.size(), 1u);
  EXPECT_EQ(r.spans.atom_spans[0], (Span{2, 2}));
  r = render("<p>ab</p><img src=\"" + kPic + "\"><p>c</p>");
  // With no line open, the picture takes the newline between "ab" and "c", which is byte 2.
  EXPECT_EQ(r.spans.atom_spans.at(0), (Span{2, 3}));
  r = render("<img src=\"" + kPic + "\"><p>c</p>");
  EXPECT_EQ(r.spans.atom_spans.at(0), (Span{0, 0}));

  r = render(R"(<p>x <a href="https://x.io"></a><a href="https://y.io">Docs</a></p>)");
  ASSERT_EQ(r.spans.atom_spans.size(), 2u);
  // A link without text still leaves an atom, empty and placed where the link stood.
  EXPECT_EQ(r.spans.atom_spans[0].start, r.spans.atom_spans[0].end);
  EXPECT_EQ(cut(r.text, r.spans.atom_spans[1]), "Docs");

  r = render("<p>a</p><hr><p>b</p>");
  ASSERT_EQ(r.spans.atom_spans.size(), 1u);
  // The text is "a\n\nb", and the rule owns both newlines.
  EXPECT_EQ(r.spans.atom_spans[0], (Span{1, 3}));

  r = render("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>");
  ASSERT_EQ(r.spans.block_spans.size(), 4u);
  ASSERT_EQ(r.spans.containers.size(), 1u);
  // The container's parts are the cells in rendering order, the same spans that were recorded as
  // blocks.
  EXPECT_EQ(r.spans.containers[0].parts, r.spans.block_spans);
  EXPECT_EQ(cut(r.text, r.spans.containers[0].range), "a\tb\nc\td");
  EXPECT_EQ(cut(r.text, r.spans.block_spans[2]), "c");  // to the row line's end after the cell

  // A to-do marker starting a later line covers the line break before it.
  r = render(R"(<p>a</p><ul><li><input type="checkbox">b</li></ul>)");
  ASSERT_EQ(r.text, "a\n[ ] b");
  EXPECT_EQ(r.spans.atom_spans.at(0), (Span{1, 6}));
  r = render(R"(<ul><li><input type="checkbox">b</li></ul>)");
  // On the first line there is no newline to take in, so the atom is the marker's four bytes
  // alone.
  EXPECT_EQ(r.spans.atom_spans.at(0), (Span{0, 4}));
}

TEST(ClaudeTextTest, EditMapTiesTextBackToNodes) {
  const Rendered r = render("<p>Hello <strong>world</strong></p><p>two</p>");
  ASSERT_EQ(r.text, "Hello world\ntwo");
  // One run per text node: "Hello " is 0 to 6, "world" 6 to 11 and "two" 12 to 15. The newline at
  // 11 belongs to no run, only to a boundary.
  ASSERT_EQ(r.map.runs.size(), 3u);
  EXPECT_EQ(r.map.runs[1].node->text, "world");
  EXPECT_EQ(r.map.runs[1].start, 6u);
  EXPECT_EQ(r.map.runs[1].end, 11u);
  ASSERT_EQ(r.map.boundaries.size(), 2u);
  EXPECT_EQ(r.map.boundaries[0].offset, 11u);
  ASSERT_TRUE(r.map.boundaries[0].next_line);
  // No line opens after the last one, so its boundary has nothing to point to.
  EXPECT_FALSE(r.map.boundaries[1].next_line);
  // Text after a checkbox skips its leading blanks and says how many.
  const Rendered todo = render(R"(<ul><li><input type="checkbox">  milk</li></ul>)");
  ASSERT_EQ(todo.map.runs.size(), 1u);
  // The node's text keeps both blanks; an edit has to add this count to get from the run back to
  // the node's own offsets.
  EXPECT_EQ(todo.map.runs[0].skipped, 2u);
}

TEST(ClaudeTextTest, ComputeMasksSecretLikeText) {
  const ClaudeText t = body_claude_text("<p>password: hunter22</p><p>hello</p>");
  // Only the value is masked, and its label stays readable.
  EXPECT_EQ(t.text, "password: \u2022\u2022\u2022\u2022\nhello");
  EXPECT_EQ(t.mask, 7);
  // The selection rendering hides table values but not secret-like text.
  EXPECT_EQ(body_claude_render_text("<p>password: hunter22</p>"), "password: hunter22");
  EXPECT_EQ(body_claude_text("").text, "");
}

TEST(ClaudeTextTest, MaskSpansAndTableHelpers) {
  const std::pair<std::size_t, std::size_t> spans[] = {{0, 2}, {5, 9}};
  // The first span is "ab" and the second "efgh". Each becomes four bullets whatever its length,
  // so the mask does not show how long the hidden text was.
  EXPECT_EQ(claude_text_mask_spans("ab cdefghij", spans), "\u2022\u2022\u2022\u2022 cd\u2022\u2022\u2022\u2022ij");

  Document doc;
  Node* td = doc.create_element("td");
  td->attributes = {{"colspan", "3"}, {"rowspan", "65"}};
  EXPECT_EQ(claude_table_span_value(*td, "colspan"), 3u);
  // 65 is one past the upper limit and falls back to 1; it is not clamped to 64.
  EXPECT_EQ(claude_table_span_value(*td, "rowspan"), 1u);
  td->attributes = {{"colspan", "+2"}};
  // A sign is not a digit, so the whole value counts as 1.
  EXPECT_EQ(claude_table_span_value(*td, "colspan"), 1u);

  ClaudeTableState t;
  // Placing needs a started row: this sets row_start to 1, against which the bounds are counted.
  claude_table_next_row(t);
  // The rowspan of 2 sets the bound of column 0 to 3.
  EXPECT_EQ(claude_table_place_cell(t, 1, 2), (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(claude_table_place_cell(t, 2, 1), (std::pair<std::size_t, std::size_t>{1, 3}));
  claude_table_next_row(t);
  // Column 0 is still taken by the row-spanning cell from above.
  EXPECT_EQ(claude_table_place_cell(t, 1, 1), (std::pair<std::size_t, std::size_t>{1, 2}));
  claude_table_next_row(t);
  // In the third row row_start equals that bound, so column 0 is free again.
  EXPECT_EQ(claude_table_place_cell(t, 1, 1), (std::pair<std::size_t, std::size_t>{0, 1}));
}

// A wide row followed by many narrow ones: starting a row must not visit
// every column the table ever had. 64,000 columns and 2,000 rows would be
// 128 million visits; the walk may look at each column a cell spans or
// skips a few times, and nothing more.
TEST(ClaudeTextTest, AWideRowThenManyNarrowOnesStaysLinear) {
  Document doc;
  Node* root = doc.create_element("div");
  Node* table = doc.create_element("table");
  tree_append_child(*root, table);
  // Builds the nodes directly, so the sanitiser has no part in what is measured.
  const auto row_of = [&](int cells, const char* colspan) {
    Node* tr = doc.create_element("tr");
    for (int i = 0; i < cells; ++i) {
      Node* td = doc.create_element("td");
      td->attributes = {{"colspan", colspan}};
      tree_append_child(*td, doc.create_text("x"));
      tree_append_child(*tr, td);
    }
    tree_append_child(*table, tr);
  };
  // The first row alone creates 64,000 columns; the 2,000 rows after it use just the first of
  // them.
  row_of(1'000, "64");
  for (int i = 0; i < 2'000; ++i) row_of(1, "1");
  ClaudeRenderState state;
  body_claude_text_render(*root, state);
  const std::string text = state.join();
  // The number of columns that the cells span in all, 66,000.
  const std::size_t spanned = 1'000 * 64 + 2'000;
  EXPECT_GE(state.table_column_visits, spanned);
  // Each spanned column is visited once on placing and once in the check for hidden columns, about
  // 132,000 visits here. The third pass in the limit is for header cells that mark their columns
  // hidden.
  EXPECT_LE(state.table_column_visits, 3 * spanned);
  // 2,001 rows make 2,000 newlines, so no row was lost or split.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2'000);
}

}  // namespace
}  // namespace quillory
