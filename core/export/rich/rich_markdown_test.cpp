/*
 * Pins the renderer's output byte for byte: small HTML bodies go in, and the Markdown and AI texts
 * must come out exactly as written here. A table of cases drives one parameterized test that
 * renders each body both ways with spans off. Separate tests take what does not fit that table: a
 * grid grown in a loop past the size limit, colour spans with default and caller-supplied colours,
 * and the plain display text.
 */
#include "core/export/rich/rich_markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/body/html_parse.h"

namespace quillory {
namespace {

// Entries are brace-initialized in field order and three of the fields are strings, so swapping
// the two expected texts still compiles and shows only as a failing test.
struct Case {
  // Becomes the suffix of the test's name: googletest takes only letters, digits and underscores
  // there and refuses duplicates.
  const char* name;
  std::string html;
  // A character is escaped where its position could give it meaning to a reader: snake_case stays
  // as it is, but _lead gets a backslash; an equals sign is left alone on the first line and
  // escaped on the second, where it could turn the line above into a heading. Where a backslash
  // cannot help, a character reference stands in: after an emphasised "foo." the b of "bar"
  // becomes &#98;, because a closing mark between punctuation and a letter would not close.
  std::string markdown;  // spans false, ai false
  // The text's own characters stay unescaped here, so "1. done" comes back unchanged. Marks follow
  // the elements as they stand: a space at the end of a strong element stays inside the stars, and
  // an empty b element gives four stars. Bullets are stars, and a picture is reduced to the word
  // in brackets.
  std::string ai;        // spans false, ai true
};

class RichMarkdownCases : public ::testing::TestWithParam<Case> {};

// Both texts are checked with EXPECT, so a wrong Markdown text does not hide the result for the AI
// text. The body is printed on failure because a case name alone does not show the input.
TEST_P(RichMarkdownCases, RendersMarkdownAndAiText) {
  const Case& c = GetParam();
  // With spans off, a coloured span leaves only its text; ColourSpansUseClassColoursAndDefaults
  // covers the other setting.
  EXPECT_EQ(rich_export_body(c.html, false, false), c.markdown) << c.html;
  EXPECT_EQ(rich_export_body(c.html, false, true), c.ai) << c.html;
}

// Trailing spaces and blank lines count: a hard break is two spaces before the newline, and a list
// item's later lines are indented by the marker's width, two for "- " but four for "10. ". A code
// fence is one backtick longer than the longest run inside, so a run of two gets three; a pre
// block starts at three. A colspan of 65, 0 or +2 counts as one column. Literals such as
// "\xC2\xA0" "a" are split because the hex escape would otherwise swallow the a or b after it.
const std::vector<Case> kCases = {
    {"empty", "", "", ""},
    {"numbered_line", "<p>1. done</p>", "1\\. done", "1. done"},
    {"hash_line", "<p># not a heading</p>", "\\# not a heading", "# not a heading"},
    {"equals_second_line", "<p>=a<br>=b</p>", "=a  \n\\=b", "=a  \n=b"},
    {"underscores", "<p>snake_case _lead trail_ a _ b</p>", "snake_case \\_lead trail\\_ a \\_ b",
     "snake_case _lead trail_ a _ b"},
    {"unicode_underscore", "<p>\xC3\xA9_\xC3\xA9</p>", "\xC3\xA9_\xC3\xA9", "\xC3\xA9_\xC3\xA9"},
    {"ampersands", "<p>a &amp; b &amp;amp; &amp;#; &amp;#12; &amp;#xAf;</p>", "a & b \\&amp; &#; \\&#12; \\&#xAf;",
     "a & b &amp; &#; &#12; &#xAf;"},
    {"always_escaped", "<p>*a* [b] |c| `d` &lt;e</p>", "\\*a\\* \\[b\\] \\|c\\| \\`d\\` \\<e",
     "*a* [b] |c| `d` <e"},
    {"backslash", "<p>a\\b \\* end\\</p>", "a\\b \\\\\\* end\\\\", "a\\b \\* end\\"},
    {"emphasis", "<p><strong>b</strong><em>i</em><s>s</s><b></b></p>", "**b**_i_~~s~~", "**b**_i_~~s~~****"},
    {"link", "<p><a href=\"http://x.y/a b(c)\">t<em>e</em></a></p>", "[t*e*](http://x.y/a%20b%28c%29)",
     "[t_e_](http://x.y/a%20b%28c%29)"},
    // Forms a CommonMark reader takes as the note says.
    {"tildes", "<p>~~~ a ~ b ~~c~~</p>", "\\~\\~\\~ a ~ b \\~\\~c\\~\\~", "~~~ a ~ b ~~c~~"},
    {"emphasis_in_word", "<p>un<em>believ</em>able</p>", "un*believ*able", "un_believ_able"},
    {"space_out_of_marks", "<p><strong>bold </strong>text</p>", "**bold** text", "**bold **text"},
    {"point_before_letter", "<p><em>foo.</em>bar</p>", "*foo.*&#98;ar", "_foo._bar"},
    {"bang_before_link", "<p>Wow!<a href=\"u\">link</a></p>", "Wow\\![link](u)", "Wow![link](u)"},
    {"href_reference_and_backslash", "<p><a href=\"a&amp;copy;\\b\">l</a></p>", "[l](a&amp;copy;\\\\b)",
     "[l](a&copy;%5Cb)"},
    {"pipe_in_cell_code", "<table><tr><td><code>a|b</code></td></tr></table>", "| ` a\\|b ` |\n| --- |",
     "| ` a|b ` |\n| --- |"},
    {"adjacent_lists", "<ul><li>a</li></ul><ul><li>b</li></ul>", "- a\n\n\n* b", "* a\n\n\n* b"},
    {"hash_item", "<ul><li># hash</li></ul>", "- \\# hash", "* # hash"},
    {"code_line_break", "<p><code>a\n- b</code></p>", "` a - b `", "` a\n- b `"},
    {"code_block_line_end", "<pre>a\n</pre>", "```\na\n```", "```\na\n\n```"},
    {"link_without_href", "<p><a>text</a></p>", "text", "text"},
    {"headings", "<h1>One</h1><h2>Two ##</h2><h3>###</h3>", "# One\n\n\n## Two \\##\n\n\n### \\###",
     "# One\n\n\n## Two ##\n\n\n### ###"},
    {"heading_ending_in_backslash", "<h1>C:\\</h1><h2>a<br>b\\</h2>", "# C:\\\\\n\n\n## a   b\\\\",
     "# C:\\\n\n\n## a   b\\"},
    {"empty_heading_between", "<p>a</p><h1></h1><p>b</p>", "a\n\n\n# \n\nb", "a\n\n\n# \n\nb"},
    {"ordered_list", "<ol><li>a</li><li>b</li></ol>", "1. a\n2. b", "1. a\n2. b"},
    {"checked_item", "<ul><li data-checked=\"true\">x</li><li data-checked=\"false\">y</li></ul>",
     "- [x] x\n- [ ] y", "* [x] x\n* [ ] y"},
    {"two_line_item", "<ul><li>a<br>b</li></ul>", "- a  \n  b", "* a  \n  b"},
    {"nested_list", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n  - b", "* a\n  * b"},
    {"tenth_item_indent", "<ol><li>1</li><li>2</li><li>3</li><li>4</li><li>5</li><li>6</li><li>7</li><li>8</li>"
                          "<li>9</li><li>x<br>y</li></ol>",
     "1. 1\n2. 2\n3. 3\n4. 4\n5. 5\n6. 6\n7. 7\n8. 8\n9. 9\n10. x  \n    y",
     "1. 1\n2. 2\n3. 3\n4. 4\n5. 5\n6. 6\n7. 7\n8. 8\n9. 9\n10. x  \n    y"},
    {"empty_list", "<ul></ul>", "", ""},
    {"quote", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n> \n> b", "> a\n> \n> b"},
    {"inline_code", "<p><code>a``b</code></p>", "``` a``b ```", "``` a``b ```"},
    {"pre_fence", "<pre><code>x````y</code></pre>", "`````\nx````y\n`````", "`````\nx````y\n`````"},
    {"pre_plain", "<pre>a*b</pre>", "```\na*b\n```", "```\na*b\n```"},
    {"picture", "<p><img alt=\"a*b\" src=\"attachments/x_y\"></p>", "![a\\*b](attachments/x_y)", "[picture]"},
    {"checkboxes", "<p><input type=\"checkbox\" checked>done <input type=\"checkbox\">todo</p>",
     "[x] done [ ] todo", "[x] done [ ] todo"},
    {"rule", "<p>a</p><hr><p>b</p>", "a\n\n\n***\n\nb", "a\n\n\n***\n\nb"},
    {"span_without_spans", "<p><span class=\"tc-red\">red</span></p>", "red", "red"},
    {"table", "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table>",
     "| a | b |\n| --- | --- |\n| 1 | 2 |", "| a | b |\n| --- | --- |\n| 1 | 2 |"},
    {"table_colspan", "<table><tr><th colspan=\"2\">h</th></tr><tr><td>1</td><td>2</td></tr></table>",
     "| h |  |\n| --- | --- |\n| 1 | 2 |", "| h |  |\n| --- | --- |\n| 1 | 2 |"},
    {"table_bad_spans", "<table><tr><td colspan=\"65\">a</td><td colspan=\"0\">b</td><td colspan=\"+2\">c</td></tr>"
                        "</table>",
     "| a | b | c |\n| --- | --- | --- |", "| a | b | c |\n| --- | --- | --- |"},
    {"table_rowspan", "<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr></table>",
     "| a | b |\n| --- | --- |\n|  | c |", "| a | b |\n| --- | --- |\n|  | c |"},
    // What was written last belongs to its own paragraph, wherever a later
    // paragraph's text happens to be stored.
    {"mark_after_earlier_paragraph", "<p><strong>Todo</strong></p><p>Buy milk<strong> today</strong></p>",
     "**Todo**\n\nBuy milk **today**", "**Todo**\n\nBuy milk** today**"},
    {"code_after_earlier_paragraph", "<p><code>ab</code></p><p>xxxxxx<code>c</code></p>",
     "` ab `\n\nxxxxxx` c `", "` ab `\n\nxxxxxx` c `"},
    // The body's only tilde cannot strike anything, unless it joins a mark's run.
    {"only_tilde", "<p>about 3~4</p>", "about 3~4", "about 3~4"},
    {"only_tilde_beside_marks", "<p><s>a</s>~</p>", "~~a~~\\~", "~~a~~~"},
    {"only_tilde_beside_emphasis", "<p><em>a</em>~ b <strong>~</strong></p>", "_a_\\~ b **\\~**", "_a_~ b **~**"},
    {"only_tilde_starting_a_paragraph", "<p>~5 min</p>", "~5 min", "~5 min"},
    {"struck_tilde", "<p><s> ~ </s></p>", "~~\\~~~", "~~ ~ ~~"},
    {"struck_tilde_mid_line", "<p>a<s> ~ </s>b</p>", "a ~~\\~~~ b", "a~~ ~ ~~b"},
    {"autolink_text", "<p>see www.x.com, https://x.com/&lt;img src=x&gt;, a@b.co, @me and 10:30</p>",
     "see www.x.com, https\\://x.com/\\<img src=x>, a@b.co, @me and 10:30",
     "see www.x.com, https://x.com/<img src=x>, a@b.co, @me and 10:30"},
    {"web_address", "<p>see https://x.y/a?b=1#c, or https://x.y. a@.c</p>",
     "see https://x.y/a?b=1#c, or https://x.y. a@.c", "see https://x.y/a?b=1#c, or https://x.y. a@.c"},
    // Addresses that a reader would link over an escape or beside markup
    // keep theirs.
    {"addresses_beside_markup", "<p>www.x.y&lt;b&gt; (www.x.y) a@b.co&lt;i&gt; a_b@c.de x@y.z_ www.x.y/*a*</p>",
     "www\\.x.y\\<b> (www\\.x.y) a\\@b.co\\<i> a_b\\@c.de x\\@y.z\\_ www\\.x.y/\\*a\\*",
     "www.x.y<b> (www.x.y) a@b.co<i> a_b@c.de x@y.z_ www.x.y/*a*"},
    {"code_block_in_cell", "<table><tr><td><pre><code>a|&lt;b&gt;\nc\n</code></pre></td><td>z</td></tr></table>",
     "| ` a\\|<b> c ` | z |\n| --- | --- |", "| ` a|<b> c ` | z |\n| --- | --- |"},
    {"escaped_pipe_code_in_cell", "<table><tr><td><code>a\\|b*</code></td></tr></table>", "| a\\\\\\|b\\* |\n| --- |",
     "| ` a\\|b* ` |\n| --- |"},
    {"breaks_at_paragraph_end", "<p>a<br><br></p><p>b<br><br> </p>", "a  \n\n\nb", "a  \n  \n\n\nb"},
    {"picture_then_paragraph", "<img src=\"x\"><p>d</p>", "![](x)\n\nd", "[picture]\n\nd"},
    {"picture_in_figure", "<figure><img src=\"x\"></figure><p>d</p>", "![](x)\n\nd", "[picture]\n\nd"},
    {"symbol_at_mark_edges", "<p><strong>\xC2\xA9</strong>x</p><p>\xE2\x82\xAC<em>!</em></p>",
     "**\xC2\xA9**&#120;\n\n&#8364;*!*", "**\xC2\xA9**x\n\n\xE2\x82\xAC_!_"},
    {"same_marks_split_nested", "<p><b><i>a</i></b><span class=\"tc-red\"><b><i>b</i></b></span></p>", "**_ab_**",
     "**_a_****_b_**"},
    {"same_marks_split_before_escape", "<p><b>a</b><b>*b</b></p>", "__a\\*b__", "**a*****b**"},
    {"same_marks_split_after_nested", "<p><b><i>a</i></b><b>b</b></p>", "**_a_&#98;**", "**_a_****b**"},
    {"two_breaks", "<p>a<br><br>b</p>", "a  \n\\\nb", "a  \n  \nb"},
    {"no_break_spaces_at_edges", "<p>&nbsp;a&nbsp;</p><ul><li>&nbsp;b</li></ul>",
     "\xC2\xA0" "a\xC2\xA0\n\n\n- \xC2\xA0" "b", "\xC2\xA0" "a\xC2\xA0\n\n\n* \xC2\xA0" "b"},
    {"heading_breaks", "<h1>a<br>b</h1><h2>c<br>- d</h2><h3>e<br><br>f</h3>",
     "# a   b\n\n\n## c   - d\n\n\n### e    f", "# a   b\n\n\n## c   - d\n\n\n### e      f"},
    {"table_cell_lines", "<table><tbody><tr><td><p>x</p><p>y</p></td></tr></tbody></table>", "| x  y |\n| --- |", "| x  y |\n| --- |"},
};

// The lambda replaces googletest's numeric suffix with the case name, so a single case can be
// picked by a filter such as Renderer/RichMarkdownCases.RendersMarkdownAndAiText/tildes.
INSTANTIATE_TEST_SUITE_P(Renderer, RichMarkdownCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks both sides of the limit with empty cells as the sign: a colspan that is honoured leaves
// empty cells after its text, one that is dropped leaves none.
TEST(RichMarkdown, TableTooLargeFallsBackToCellsInOrder) {
  std::string html = "<table>";
  // Each row fills 64 + 1 = 65 columns, so 20 rows make 1,300 grid cells, and every "a" is
  // followed by 63 empty ones.
  for (int r = 0; r < 20; ++r) html += "<tr><td colspan=\"64\">a</td><td>b</td></tr>";
  // 20 rows × 65 columns stays below the limit; one wide row pushes it over.
  EXPECT_NE(rich_export_body(html + "</table>", false, false).find("|  |"), std::string::npos);
  std::string wide = "<table>";
  // 17 cells of 64 columns make 1,088 columns, and 1,000 such rows make 1,088,000 grid cells out
  // of only 17,000 td elements. The limit therefore has to count spanned columns, not elements.
  for (int r = 0; r < 1000; ++r) {
    wide += "<tr>";
    for (int c = 0; c < 17; ++c) wide += "<td colspan=\"64\">x</td>";
    wide += "</tr>";
  }
  const std::string out = rich_export_body(wide + "</table>", false, false);
  // The expected prefix runs through the newline into the next line, so an eighteenth cell in the
  // first row would fail it.
  EXPECT_TRUE(out.starts_with("| x | x | x | x | x | x | x | x | x | x | x | x | x | x | x | x | x |\n|"));
  // Searches the whole output, so a span honoured in a later row would be caught too.
  EXPECT_EQ(out.find("|  |"), std::string::npos);
}

TEST(RichMarkdown, ColourSpansUseClassColoursAndDefaults) {
  // The doubled space and the unknown class must add no declaration, and a span with neither class
  // nor style loses its tags. The quotes in the style value must be written as &quot; again, since
  // a bare quote would end the attribute.
  const std::string html = "<p><span class=\"tc-red  hl-yellow other\">c</span> "
                           "<span style=\"font-family:&quot;A&quot;\">s</span> <span>plain</span></p>";
  EXPECT_EQ(rich_export_body(html, true, false),
            "<span style=\"color:#a52727;background-color:#fff0a6\">c</span> "
            "<span style=\"font-family:&quot;A&quot;\">s</span> plain");

  // The classes stand in the opposite order to the ones above, and the expected declarations swap
  // with them: they follow the class attribute, not a fixed order.
  const auto doc = html_parse_fragment("<span class=\"hl-yellow tc-red\">c</span>");
  // The first entry replaces the default of tc-red; hl-yellow is not reached by so short a list
  // and keeps #fff0a6.
  const std::vector<std::string> colours = {"#111111", "#222222"};
  EXPECT_EQ(rich_export_render_markdown(*doc->root(), RichRenderOptions{true, false, colours}),
            "<span style=\"background-color:#fff0a6;color:#111111\">c</span>");
}

TEST(RichMarkdown, DisplayIsRawTextInOrder) {
  // The star sits in its own b element inside pre and code, so three pieces of text must join with
  // no fence, no escape and no bold marks.
  const auto doc = html_parse_fragment("<pre><code>a<b>*</b>c</code></pre>");
  EXPECT_EQ(rich_export_display(*doc->root()), "a*c");
}

}  // namespace
}  // namespace quillory
