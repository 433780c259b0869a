/*
 * Checks the body policy from three sides: markup in against markup out, the tree and picture list
 * that come with it, and the attribute rules on their own. The table of cases feeds one
 * parameterised test, while a second set passes each result back in to see that it no longer
 * changes. One test runs its check in a child process to show that parsing does not depend on what
 * freed memory held; it alters an environment variable and has to put it back. The attribute tests
 * call the filter functions without any parsing, so a failure there points at a rule and not at
 * the tree.
 */
#include "core/body/sanitize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/body/attribute_filter.h"

namespace quillory {
namespace {

const std::string kHashA(64, 'a');
const std::string kHashB = std::string(63, '0') + "1";
// Objects at namespace scope in one file are built in the order of their definitions, so the two
// ids must stay above the URLs made from them.
const std::string kPicA = "attachment://" + kHashA;
const std::string kPicB = "attachment://" + kHashB;

// The name becomes part of the test's name through the generator at the end of the table, so
// googletest needs it to be unique and made of letters, digits and underscores.
struct SanitizeCase {
  const char* name;
  std::string input;
  std::string html;
};

class SanitizeCases : public testing::TestWithParam<SanitizeCase> {};

// The comparison is on the exact text, so attribute order, quoting and escapes are part of what a
// case fixes.
TEST_P(SanitizeCases, StoredHtml) {
  const SanitizeCase& c = GetParam();
  EXPECT_EQ(body_sanitize(c.input, keep_every_picture()).html, c.html);
}

// Several cases sit on a limit. Spans of 1 and 65 go while 64 stays, 2x is refused as a whole, 010
// is rewritten as 10, and a twenty-digit span is dropped and does not wrap round to an accepted
// number. Of two font sizes the later wins, and font-size comes out before text-align although the
// input has them the other way round. In the pre case the parser drops the first of the two line
// feeds and the serialiser writes one back. The NUL case passes a length because a string made
// from the bare literal would stop at the embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Policy, SanitizeCases,
    testing::Values(
        SanitizeCase{"empty", "", ""},
        SanitizeCase{"line_breaks_and_nul", std::string("<p>a\r\nb\rc\0d</p>", 16), "<p>a\nb\ncd</p>"},
        SanitizeCase{"bom_only_at_start", "\xEF\xBB\xBF<p>x\xEF\xBB\xBF</p>", "<p>x\xEF\xBB\xBF</p>"},
        SanitizeCase{"script_text_survives_escaped", "<script>alert(1)<b></script>", "alert(1)&lt;b&gt;"},
        SanitizeCase{"style_text_survives", "<style>p{}</style>", "p{}"},
        SanitizeCase{"div_b_unwrapped", "<div><b>x</b></div>", "x"},
        SanitizeCase{"comment_removed", "<p>a<!-- c -->b</p>", "<p>ab</p>"},
        SanitizeCase{"unknown_and_label_unwrapped", "<label>a<h4>b</h4><foo-bar>c</foo-bar></label>", "abc"},
        SanitizeCase{"isindex_adds_no_text", "<p>a</p><isindex prompt=\"Find:\"><p>b</p>", "<p>a</p><p>b</p>"},
        SanitizeCase{"isindex_alone_gives_nothing", "<isindex>", ""},
        SanitizeCase{"event_handlers_and_ids_go",
             "<p id=\"x\" onclick=\"evil()\" data-x=\"1\" title=\"t\" lang=\"en\">t</p>", "<p>t</p>"},
        SanitizeCase{"javascript_href", "<a href=\"javascript:alert(1)\">t</a>", "<a>t</a>"},
        SanitizeCase{"data_href", "<a href=\"data:text/html,x\">t</a>", "<a>t</a>"},
        SanitizeCase{"relative_href", "<a href=\"/path\">t</a>", "<a>t</a>"},
        SanitizeCase{"fragment_href", "<a href=\"#top\">t</a>", "<a>t</a>"},
        SanitizeCase{"attachment_href", "<a href=\"" + kPicA + "\">t</a>", "<a>t</a>"},
        SanitizeCase{"unparsable_http_host", "<a href=\"http://exa mple.com/\">t</a>", "<a>t</a>"},
        SanitizeCase{"bad_port", "<a href=\"https://example.com:99999/\">t</a>", "<a>t</a>"},
        SanitizeCase{"https_capitals_kept", "<a href=\"HTTPS://Example.com/A\">t</a>",
             "<a href=\"HTTPS://Example.com/A\">t</a>"},
        SanitizeCase{"tab_in_href_removed", "<a href=\"https://exa\tmple.com/\">t</a>",
             "<a href=\"https://example.com/\">t</a>"},
        SanitizeCase{"mailto_kept", "<a href=\"mailto:me@example.com\">m</a>", "<a href=\"mailto:me@example.com\">m</a>"},
        SanitizeCase{"no_rel_or_target_added", "<a href=\"http://x.org\" target=\"_blank\" rel=\"x\">t</a>",
             "<a href=\"http://x.org\">t</a>"},
        SanitizeCase{"picture_kept", "<p><img src=\"" + kPicA + "\" width=\"3\"></p>", "<p><img src=\"" + kPicA + "\"></p>"},
        SanitizeCase{"https_picture_removed", "<p>a<img src=\"https://x.org/p.png\">b</p>", "<p>ab</p>"},
        SanitizeCase{"upper_hex_picture_removed", "<img src=\"attachment://" + std::string(64, 'A') + "\">", ""},
        SanitizeCase{"picture_without_src_removed", "<img alt=\"x\">", ""},
        SanitizeCase{"checkbox_kept_with_checked", "<input type=\"checkbox\" checked=\"\" name=\"n\">",
             "<input type=\"checkbox\" checked=\"\">"},
        SanitizeCase{"text_input_removed", "<p><input type=\"text\" value=\"v\">a</p>", "<p>a</p>"},
        SanitizeCase{"untyped_input_removed", "<p><input>a</p>", "<p>a</p>"},
        SanitizeCase{"spans", "<table><tbody><tr><td colspan=\"1\">a</td><td colspan=\"65\">b</td><td colspan=\"2x\">c</td>"
                      "<td rowspan=\"010\">d</td><th colspan=\"64\">e</th></tr></tbody></table>",
             "<table><tbody><tr><td>a</td><td>b</td><td>c</td><td rowspan=\"10\">d</td>"
             "<th colspan=\"64\">e</th></tr></tbody></table>"},
        SanitizeCase{"span_overflow", "<table><tbody><tr><td colspan=\"99999999999999999999\">a</td></tr></tbody></table>",
             "<table><tbody><tr><td>a</td></tr></tbody></table>"},
        SanitizeCase{"tbody_added_by_parser", "<table><tr><td>a</td></tr></table>",
             "<table><tbody><tr><td>a</td></tr></tbody></table>"},
        SanitizeCase{"classes", "<p class=\"tc-red foo hl-yellow tc-red\">x</p><p class=\"foo\">y</p>",
             "<p class=\"tc-red hl-yellow tc-red\">x</p><p>y</p>"},
        SanitizeCase{"style_later_declaration_wins", "<span style=\"font-size: 12px; font-size: 14px\">x</span>",
             "<span style=\"font-size: 14px\">x</span>"},
        SanitizeCase{"style_order_and_refusals", "<p style=\"color:red; text-align:center; font-size: 12PX\">x</p>",
             "<p style=\"font-size: 12PX; text-align: center\">x</p>"},
        SanitizeCase{"font_family_url_refused", "<span style=\"font-family: url(x)\">x</span>", "<span>x</span>"},
        SanitizeCase{"justify_refused", "<p style=\"text-align: justify\">x</p>", "<p>x</p>"},
        SanitizeCase{"text_transform_only_on_span",
             "<p style=\"text-transform: uppercase\">x</p><span style=\"text-transform: uppercase\">y</span>",
             "<p>x</p><span style=\"text-transform: uppercase\">y</span>"},
        SanitizeCase{"quotes_and_nbsp_escaped", "<p title=\"x\" class='part\"'>\xC2\xA0&amp;&lt;\"</p>",
             "<p>&nbsp;&amp;&lt;\"</p>"},
        SanitizeCase{"nested_forms_and_unclosed", "<form><form><p>a<b>b<i>c", "<p>abc</p>"},
        SanitizeCase{"svg_and_math_keep_only_text", "<svg><script>x</script><p>y</p></svg><math><mi>z</mi></math>",
             "xyz"},
        SanitizeCase{"pre_keeps_leading_line_feed", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"}),
    [](const testing::TestParamInfo<SanitizeCase>& info) { return std::string(info.param.name); });

// Inputs whose first result used to change when sanitised again: marks in
// several leading text nodes, allowed names inside SVG or a template, and a
// table nest inside SVG that met the nesting cap only on the second parse.
TEST(Sanitize, ResultsThatUsedToDriftAreFixedPoints) {
  std::string deep_tables = "<svg>";
  for (int i = 0; i < 70; ++i) deep_tables += "<table><tr><td>";
  deep_tables += "x";
  struct Drift {
    std::string input;
    std::string html;  // empty: only the fixed point is checked
  };
  // In the first row the img stands between two U+FEFF marks. Once it is gone both marks lead the
  // text, and the result must have neither, whereas a mark at the end of a paragraph stays, as
  // bom_only_at_start shows.
  const Drift cases[] = {
      {"&#xFEFF;<img>&#xFEFF;x", "x"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<input>&#xFEFF;<img>\xEF\xBB\xBF<p>x</p>", "<p>x</p>"},
      {"<svg><input type=checkbox>text</svg>", "text"},
      {"<a href=\"http://a.example/\"><svg><table><a href=\"http://b.example/\">x</a></table></svg></a>", ""},
      {"<ul><li><table><template><li>x</li></template></table></li></ul>", ""},
      {"<h1><svg><table><h2>x</h2></table></svg></h1>", ""},
      {"<h1><svg><foreignObject><h2>x</h2></foreignObject></svg></h1>", "<h1>x</h1>"},
      {"<p><template><p>x</p></template>y</p>", "<p>xy</p>"},
      {deep_tables, ""},
  };
  for (const Drift& c : cases) {
    // The nest of tables is 5 + 70 * 15 + 1 = 1056 characters long, so the trace shows no more
    // than the first 120 of an input.
    SCOPED_TRACE(c.input.substr(0, 120));
    const std::string once = body_sanitize_to_string(c.input);
    if (!c.html.empty()) {
      EXPECT_EQ(once, c.html);
    }
    // The second run starts from the first one's output and not from the input, since a stored
    // body goes through the sanitiser again and must not change from run to run.
    EXPECT_EQ(body_sanitize_to_string(once), once);
    EXPECT_NE(once.find('x'), std::string::npos);  // no dropped element takes its text along
  }
}

// The parser leaves its document's quirks mode unset, and only in quirks mode
// does a table opening in a paragraph stay inside it. Whatever the heap held
// where that mode is read, the body parses as the page parses it (standards
// mode). The check runs in a freshly started child whose address sanitizer
// neither fills new blocks nor holds freed ones back, so the parser is handed
// the very blocks just filled with ones, as the plain allocator would.
TEST(SanitizeDeathTest, ATableInAParagraphParsesTheSameWhateverTheHeapHeld) {
  // The threadsafe style starts the test binary anew for the child. The address sanitizer reads
  // its options when a process starts, so a child that was merely forked would go on with the
  // parent's settings.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* had = std::getenv("ASAN_OPTIONS");
  // The value is copied because a later setenv may overwrite the storage that getenv points at.
  // From here on had is only compared with null and its text is taken from the copy.
  const std::string before = had != nullptr ? had : "";
  const std::string reuse = "max_malloc_fill_size=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  // This has to happen before EXPECT_EXIT starts the child. Options that were already set stay,
  // with the new ones joined on after a colon.
  setenv("ASAN_OPTIONS", (before.empty() ? reuse : before + ":" + reuse).c_str(), 1);
  EXPECT_EXIT(
      {
        const std::string html = "<p>a<table><tr><td>b</td></tr></table></p>";
        bool same = true;
        for (std::size_t size = 1024; size <= 64 * 1024; size *= 2) {
          // The size doubles from 1024 to 65536, seven sizes in all, so that one of them can match
          // a block the parser asks for. The block is freed right before the run, which leaves the
          // ones lying in memory that the next allocation may get.
          void* block = std::malloc(size);
          const std::int32_t one = 1;
          // The condition keeps the last write inside the block: for 1024 bytes the last offset is
          // 1020.
          for (std::size_t at = 0; at + sizeof one <= size; at += sizeof one) {
            std::memcpy(static_cast<char*>(block) + at, &one, sizeof one);
          }
          std::free(block);
          // The table closes the open paragraph, and the paragraph's end tag, now without a
          // partner, makes the empty paragraph at the end. After a first mismatch same stays false
          // and the remaining sizes skip the sanitiser.
          same = same && body_sanitize(html, keep_every_picture()).html ==
                             "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table><p></p>";
        }
        std::_Exit(same ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Later tests in this process must find the environment as it was. A variable set to an empty
  // value differs from one that is not set, so the pointer decides here and not the copied text.
  if (had != nullptr) {
    setenv("ASAN_OPTIONS", before.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

// The body shows picture B, then A, then B again. The markup keeps all three, while the list names
// B and A once, by first appearance and not by how often they occur.
TEST(Sanitize, PicturesFollowTheRuleAndAreListedOnceInOrder) {
  const std::string html = "<p><img src=\"" + kPicB + "\"><img src=\"" + kPicA + "\"><img src=\"" + kPicB + "\"></p>";
  SanitizedBody all = body_sanitize(html, keep_every_picture());
  EXPECT_EQ(all.attachment_refs, (std::vector<std::string>{kHashB, kHashA}));
  EXPECT_EQ(all.html, "<p><img src=\"" + kPicB + "\"><img src=\"" + kPicA + "\"><img src=\"" + kPicB + "\"></p>");

  std::vector<std::string> asked;
  // The rule receives the bare id without the attachment prefix. It is asked once per occurrence,
  // so B comes up twice here, and a refused picture is missing from the list as well as from the
  // markup.
  SanitizedBody only_a = body_sanitize(html, [&](std::string_view id) {
    asked.emplace_back(id);
    return id == kHashA;
  });
  EXPECT_EQ(only_a.html, "<p><img src=\"" + kPicA + "\"></p>");
  EXPECT_EQ(only_a.attachment_refs, std::vector<std::string>{kHashA});
  EXPECT_EQ(asked, (std::vector<std::string>{kHashB, kHashA, kHashB}));

  // With all pictures refused the paragraph stays, although nothing is left in it. The two forms
  // that give only the HTML must agree with the full call under the same rule.
  EXPECT_EQ(body_sanitize(html, keep_no_picture()).html, "<p></p>");
  EXPECT_EQ(body_sanitize_html(html, keep_no_picture()), "<p></p>");
  EXPECT_EQ(body_sanitize_to_string(html), all.html);
}

TEST(Sanitize, TreeIsTheParsedCleanBody) {
  // The div gives way to its child, so the paragraph and the hr are the two top-level nodes of the
  // tree.
  SanitizedBody b = body_sanitize("<div><p>a<b>b</b></p></div><hr>", keep_every_picture());
  ASSERT_NE(b.root, nullptr);
  ASSERT_EQ(b.root->children.size(), 2u);
  const Node* p = b.root->children[0];
  EXPECT_TRUE(p->is("p"));
  EXPECT_EQ(p->parent, b.root);
  ASSERT_EQ(p->children.size(), 1u);  // the b element went, its text merged on the second parse
  EXPECT_EQ(p->children[0]->text, "ab");
  EXPECT_TRUE(b.root->children[1]->is("hr"));
}

TEST(Sanitize, SecretRunGivesTheSameResult) {
  // The input has an attribute to drop, an element to unwrap and script text that survives, so the
  // secret run passes through the same kinds of change as the plain one.
  const std::string html = "<p onclick=\"x\">secret <b>words</b></p><script>k</script>";
  SanitizedBody plain = body_sanitize(html, keep_every_picture());
  SanitizedBody secret = body_sanitize(html, keep_every_picture(), SanitizeOptions{.secret = true});
  EXPECT_EQ(secret.html, plain.html);
  EXPECT_TRUE(secret.document->secret());
}

TEST(AttributeFilter, Rules) {
  using K = AttributeVerdict::Kind;
  // The replaced text is compared only for rows of kind replace; in the others it is empty and not
  // looked at.
  struct Row {
    const char* element;
    const char* attribute;
    std::string value;
    K kind;
    const char* replaced;
  };
  // Spaces and control characters are cut out of URLs, and 007 comes back as 7. Accepted style
  // rows give replace even when the text stays the same, as with 1.5rem. A font size needs its
  // unit directly after the number and at most one dot. Property names match in any letter case,
  // as TEXT-ALIGN shows, but the value Center is refused.
  const Row rows[] = {
      {"a", "href", " https://x.org/a b\x01", K::replace, "https://x.org/ab"},
      {"a", "href", "http://x.org/\xC2\x85z", K::replace, "http://x.org/z"},  // NEL is white space
      {"a", "href", "attachment://x", K::drop, ""},
      {"a", "href", "ftp://x.org", K::drop, ""},
      {"img", "src", "attachment://" + std::string(64, 'f'), K::keep, ""},
      {"img", "src", "attachment://" + std::string(63, 'f'), K::drop, ""},
      {"input", "type", "checkbox", K::keep, ""},
      {"input", "type", "Checkbox", K::drop, ""},
      {"input", "checked", "anything", K::keep, ""},
      {"td", "colspan", "007", K::replace, "7"},
      {"th", "rowspan", "", K::drop, ""},
      {"td", "colspan", "1", K::drop, ""},
      {"td", "colspan", "+3", K::drop, ""},
      {"p", "class", " \t ", K::drop, ""},
      {"p", "class", "\fpart\nphone ", K::replace, "part phone"},
      {"p", "title", "x", K::drop, ""},
      {"span", "style", "font-variant: small-caps; font-family: 'A B', serif", K::replace,
       "font-family: 'A B', serif; font-variant: small-caps"},
      {"p", "style", "font-variant: small-caps", K::drop, ""},
      {"h2", "style", "text-align: Center", K::drop, ""},
      {"h3", "style", "TEXT-ALIGN : right ;", K::replace, "text-align: right"},
      {"span", "style", "font-size: 1.5rem", K::replace, "font-size: 1.5rem"},
      {"span", "style", "font-size: 12", K::drop, ""},
      {"span", "style", "font-size: 12 px", K::drop, ""},
      {"span", "style", "font-size: 1.2.3em", K::drop, ""},
      {"span", "style", "font-size: 50%", K::replace, "font-size: 50%"},
      {"span", "style", "font-size: 12px\\9", K::drop, ""},
      {"span", "style", "nocolon; font-size: 2em", K::replace, "font-size: 2em"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.element) + " " + r.attribute + "=" + r.value);
    const AttributeVerdict v = body_attribute_filter(r.element, r.attribute, r.value);
    EXPECT_EQ(v.kind, r.kind);
    if (r.kind == K::replace) {
      EXPECT_EQ(v.value, r.replaced);
    }
  }
}

TEST(AttributeFilter, FontFamilyLists) {
  struct Row {
    const char* value;
    bool valid;
  };
  // One bad entry refuses the whole list: a comma at the end leaves an empty name behind it. A
  // quoted name may hold spaces but not the other kind of quote, and unquoted names may use
  // letters outside ASCII.
  const Row rows[] = {
      {"Arial", true},
      {"  \"Times New Roman\", serif ", true},
      {"'Noto Sans JP', Meiryo-UI, \xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA", true},
      {"Font2 Ⅻ", true},  // letter numbers count as numeric
      {"", false},
      {"   ", false},
      {"Arial,", false},
      {"''", false},
      {"'a\"b'", false},
      {"'unclosed", false},
      {"Arial;", false},
      {"url(x)", false},
      {"a\\62", false},
      {"x /* y */", false},
      {"EXPRESSION(alert)", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(font_family_list_valid(r.value), r.valid) << r.value;
  }
}

}  // namespace
}  // namespace quillory
