/*
 * Checks the text walk, the body record built on it, and the conversion from plain text to HTML. A
 * table of HTML inputs pins both the text and the byte offsets of the `pre` and `code` spans, so a
 * change in spacing or trimming shows up in either. Hand-built trees and unsanitised fragments
 * cover input that the table does not. The remaining tests tie word count, hash and picture
 * references to the same body, and hold the computed HTML length to the HTML really built, up to
 * the size limit.
 */
#include "core/body/plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/body/body_parts.h"
#include "core/body/html_parse.h"

namespace quillory {

// GoogleTest finds this by argument-dependent lookup, which does not look inside the unnamed
// namespace; hence its place outside it. Without it a failing span comparison would be hard to
// read.
void PrintTo(const Span& s, std::ostream* os) { *os << "{" << s.start << ", " << s.end << "}"; }

namespace {

// A case that leaves out the span lists asserts that there are none, since both default to empty.
struct Case {
  // Becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  std::string html;
  std::string text;
  std::vector<Span> pre = {};
  std::vector<Span> code = {};
};

class PlainTextCases : public testing::TestWithParam<Case> {};

TEST_P(PlainTextCases, TextAndSpans) {
  const Case& c = GetParam();
  const PlainText pt = body_plain_text_of_html(c.html, keep_every_picture());
  EXPECT_EQ(pt.text, c.text);
  EXPECT_EQ(pt.pre_spans, c.pre);
  EXPECT_EQ(pt.code_spans, c.code);
}

const std::string kPic = "attachment://" + std::string(64, 'c');

// In "pre_and_code_spans" the text "x c1" and its line feed fill bytes 0 to 4, so `pre` covers 5
// to 10 and the last paragraph starts at 11. The `code` inside `pre` gives no span of its own, and
// the nested pair at the end gives one.
INSTANTIATE_TEST_SUITE_P(
    Walk, PlainTextCases,
    testing::Values(
        Case{"empty", "", ""},
        Case{"white_space_only", "<p> \n\t</p><p>\xE3\x80\x80</p>", ""},
        Case{"paragraph_and_checklist",
             "<p>Hello <strong>world</strong></p><ul><li><input type=\"checkbox\" checked=\"\">Milk</li>"
             "<li><input type=\"checkbox\">Eggs</li></ul>",
             "Hello world\n[x]Milk\n[ ]Eggs"},
        Case{"table_rows", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", "a b\nc d"},
        Case{"cell_with_paragraph_adds_no_space", "<table><tr><td><p>a</p></td><td>b</td></tr></table>", "a\nb"},
        Case{"link_text_and_url", "<p><a href=\"https://x.org/\">site</a></p>", "site (https://x.org/)"},
        Case{"link_text_is_url", "<p><a href=\"https://x.org/\">https://x.org/</a></p>", "https://x.org/"},
        Case{"link_differs_by_slash", "<p><a href=\"https://x.org/\">https://x.org</a>, "
                                      "<a href=\"https://y.org\"> https://y.org/ </a></p>",
             "https://x.org,  https://y.org/"},
        Case{"link_without_href", "<p><a>plain</a></p>", "plain"},
        Case{"empty_link_text", "<p>a<a href=\"https://x.org/\"> </a>b</p>", "a b"},
        Case{"br_and_text_line_breaks", "<p>a<br>b\nc</p><h1>d</h1><hr><blockquote>e</blockquote>",
             "a\nb\nc\nd\ne"},
        Case{"picture_adds_nothing", "<p>a<img src=\"" + kPic + "\">b</p>", "ab"},
        Case{"pre_and_code_spans", "<p>x <code>c1</code></p><pre><code>p1\np2</code></pre><p><code>a<code>b</code></code></p>",
             "x c1\np1\np2\nab", {Span{5, 10}}, {Span{2, 4}, Span{11, 13}}},
        Case{"empty_pre_no_span", "<pre></pre><p>x</p>", "x"},
        Case{"pre_at_start_after_trim", "<p> </p><pre>  code</pre>", "code", {Span{0, 4}}},
        Case{"trailing_trim_clamps_spans", "<pre>code  \n</pre>", "code", {Span{0, 4}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PlainText, PictureSubtreeIsNotVisited) {
  // An unsanitised fragment can hold text inside an img only if built by hand.
  Document doc;
  Node* root = doc.create_element("html");
  Node* img = doc.create_element("img");
  tree_append_child(*root, img);
  tree_append_child(*img, doc.create_text("hidden"));
  tree_append_child(*root, doc.create_text("shown"));
  // The root's own name has no effect, as the walk ends there without adding anything.
  EXPECT_EQ(body_plain_text(*root).text, "shown");
}

TEST(PlainText, UnsanitisedFragmentsAndLinkTargets) {
  // Neither `div` nor `script` ends a line, so the three texts run together; the line feed after
  // the paragraph is trimmed.
  EXPECT_EQ(fragment_plain_text("<div>a</div><script>b</script><p>c</p>"), "abc");
  // The repeated URL is listed once, at its first position, and the anchor without an href adds
  // nothing, while the empty href does count.
  EXPECT_EQ(body_link_targets("<a href=\"https://a\">1</a><p><a href=\"javascript:x\">2</a>"
                              "<a href=\"https://a\">3</a><a>4</a></p><a href=\"\">5</a>"),
            (std::vector<std::string>{"https://a", "javascript:x", ""}));
}

TEST(BodyParts, RecordFromOneRun) {
  const std::string pic = "attachment://" + std::string(64, 'd');
  int claude_calls = 0;
  BodyParts parts = body_parts_from_html(
      "<p onclick=\"x\">Hello <b>world</b><img src=\"" + pic + "\"></p><pre>x</pre>", keep_every_picture(),
      [&](const Node& root) {
        // Counts the calls, so the test can show that one record renders its body just once.
        ++claude_calls;
        return "rendered " + std::to_string(root.children.size());
      });
  // The `onclick` attribute and the `b` tags are gone, but the text inside `b` stays.
  EXPECT_EQ(parts.html, "<p>Hello world<img src=\"" + pic + "\"></p><pre>x</pre>");
  EXPECT_EQ(parts.plain_text, "Hello world\nx");
  EXPECT_EQ(parts.word_count, 3u);
  EXPECT_EQ(parts.attachment_refs, std::vector<std::string>{std::string(64, 'd')});
  // "Hello world" and its line feed take 12 bytes, so the single "x" is at 12 to 13.
  EXPECT_EQ(parts.pre_spans, (std::vector<Span>{Span{12, 13}}));
  // The callback sees the sanitised root, whose two children are the paragraph and the `pre`.
  EXPECT_EQ(parts.claude, "rendered 2");
  EXPECT_EQ(claude_calls, 1);
  EXPECT_EQ(parts.body_hash, body_hash_of("Hello world\nx"));

  // With no callback given, the field stays unset instead of holding an empty string.
  EXPECT_FALSE(body_parts_from_html("<p>x</p>", keep_every_picture()).claude.has_value());
}

TEST(BodyParts, EmptyBody) {
  BodyParts parts = body_parts_from_html("", keep_every_picture());
  EXPECT_EQ(parts.html, "");
  EXPECT_EQ(parts.plain_text, "");
  EXPECT_EQ(parts.word_count, 0u);
  EXPECT_EQ(parts.body_hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(BodyParts, WordCountReadsUntickedBoxesAsTicked) {
  struct Row {
    const char* text;
    std::uint64_t words;
  };
  // Splitting on white space alone would count "[ ]" as two words and "[ ][ ]" as three; both
  // count as one here. The literals are split before "b" because it is a hex digit and would be
  // read as part of the escape.
  const Row rows[] = {
      {"", 0},           {"[x]", 1},          {"[ ]", 1},     {"[ ]Eggs", 1},
      {"[ ] Eggs", 2},   {"a\xE2\x80\x83" "b", 2},  // EM SPACE separates
      {"a\xC2\xA0" "b", 2}, {" one  two\nthree ", 3}, {"[ ][ ]", 1},
  };
  for (const Row& r : rows) EXPECT_EQ(body_word_count(r.text), r.words) << r.text;
  // The equal treatment of boxes is for counting only: ticking one must still change the hash.
  EXPECT_NE(body_hash_of("[ ]"), body_hash_of("[x]"));
}

TEST(BodyParts, VaultPlainTextKeepsNoPicture) {
  const std::string pic = "attachment://" + std::string(64, 'e');
  // The script's tags go but its text stays, on a new line because the paragraph before it ended
  // one.
  EXPECT_EQ(body_sanitize_for_vault("<p>pin <b>1234</b><img src=\"" + pic + "\"></p><script>s</script>"),
            "pin 1234\ns");
}

TEST(PlainToHtml, OneParagraph) {
  struct Row {
    std::string text;
    std::string html;
  };
  const Row rows[] = {
      {"", "<p></p>"},
      {"a < b & c > \"d\" 'e'", "<p>a &lt; b &amp; c &gt; \"d\" 'e'</p>"},
      {"one\ntwo", "<p>one<br>two</p>"},
      {"end\n", "<p>end<br></p>"},
      {"\xC3\xA9\n\n", "<p>\xC3\xA9<br><br></p>"},
  };
  // Each row checks the builder and the length function against the same HTML, so the two cannot
  // drift apart unnoticed.
  for (const Row& r : rows) {
    EXPECT_EQ(body_html_from_plain_text(r.text), r.html) << r.text;
    EXPECT_EQ(body_html_len_from_plain_text(r.text), r.html.size()) << r.text;
  }
  // The explicit length of 8 is needed because the string would otherwise stop at the embedded
  // NUL. The result has 19 bytes.
  EXPECT_EQ(paste_text_to_body_html(std::string("a\r\nb\rc\0d", 8)), "<p>a<br>b<br>cd</p>");
  // Length counts as if line breaks were normalised.
  EXPECT_EQ(body_html_len_from_plain_text(std::string("a\r\nb\rc\0d", 8)),
            std::string("<p>a<br>b<br>cd</p>").size());
}

TEST(PlainToHtml, SizeBound) {
  // Leaves exactly 7 bytes for the paragraph tags, so this text meets the limit and one more
  // character breaks it.
  std::string fits(1'048'576 - 7, 'x');
  EXPECT_EQ(body_html_len_from_plain_text(fits), 1'048'576u);
  EXPECT_TRUE(body_html_from_plain_text_fits(fits).has_value());
  fits.push_back('x');
  const Status over = body_html_from_plain_text_fits(fits);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code(), ErrorCode::body_too_large);
  // Escapes count at their escaped size.
  const std::string amps((1'048'576 - 7) / 5 + 1, '&');
  // 209,714 ampersands take 1,048,570 bytes when escaped; with the 7 for the tags that is one byte
  // over the limit, though the raw text is about a fifth of it.
  EXPECT_FALSE(body_html_from_plain_text_fits(amps).has_value());
}

}  // namespace
}  // namespace quillory
