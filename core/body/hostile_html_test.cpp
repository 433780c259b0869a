// Hostile input: random and adversarial HTML through the sanitiser.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/body/attribute_filter.h"
#include "core/body/html_parse.h"
#include "core/body/nesting_guard.h"
#include "core/body/plain_text.h"
#include "core/body/sanitize.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] + 32) : s[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// What stored HTML may hold at all: the policy's elements, attributes and
// URL forms, nothing else, and no comments.
void expect_within_policy(const std::string& html) {
  static const std::vector<std::string> kElements = {
      "p", "br", "h1", "h2", "h3", "hr", "strong", "em", "u", "s", "sub", "sup", "ul", "ol",
      "li", "input", "code", "pre", "blockquote", "span", "table", "thead", "tbody", "tr",
      "th", "td", "a", "img"};
  ASSERT_TRUE(text_utf8_valid(html));
  // The output is parsed again and the tree is judged, not the string, so markup that appears only
  // once a parser has repaired the HTML is caught too.
  std::unique_ptr<Document> doc = html_parse_fragment(html);
  // An explicit stack keeps this walk off the call stack, because the deep nesting tests run it on
  // a thread with 1 MiB of stack.
  std::vector<const Node*> stack{doc->root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const Node* c : n->children) stack.push_back(c);
    // The root's children are already pushed, so skipping it loses nothing. Its name, html,
    // belongs to the parser's wrapper and is not in kElements.
    if (n == doc->root()) continue;
    ASSERT_NE(n->kind, NodeKind::comment) << html;
    if (!n->is_element()) continue;
    ASSERT_NE(std::find(kElements.begin(), kElements.end(), n->name), kElements.end()) << n->name << " in " << html;
    for (const Attribute& a : n->attributes) {
      // class and style may stand on any listed element, while the others are tied to theirs, so
      // an href on a span fails here.
      const bool ok = a.name == "class" || a.name == "style" || (n->name == "a" && a.name == "href") ||
                      (n->name == "img" && a.name == "src") ||
                      (n->name == "input" && (a.name == "type" || a.name == "checked")) ||
                      ((n->name == "td" || n->name == "th") && (a.name == "colspan" || a.name == "rowspan"));
      ASSERT_TRUE(ok) << a.name << " on " << n->name << " in " << html;
      if (a.name == "href") {
        ASSERT_TRUE(starts_with_ci(a.value, "http://") || starts_with_ci(a.value, "https://") ||
                    starts_with_ci(a.value, "mailto:"))
            << a.value;
      }
      if (a.name == "src") {
        ASSERT_TRUE(is_attachment_picture_url(a.value)) << a.value;
      }
      if (a.name == "type") {
        ASSERT_EQ(a.value, "checkbox");
      }
      if (a.name == "style") {
        ASSERT_FALSE(style_value_unsafe(a.value)) << a.value;
      }
    }
    // A browser shows an input with no type as a text field, and the checkbox test above sees only
    // attributes that are present.
    if (n->is("input")) {
      ASSERT_NE(n->attribute("type"), nullptr);
    }
    if (n->is("img")) {
      ASSERT_NE(n->attribute("src"), nullptr);
    }
  }
}

// A seeded generator of tag soup built from the pieces attacks are made of.
class SoupGenerator {
 public:
  // A fixed seed gives mt19937 the same sequence on each run, so a failing input comes back when
  // the test is repeated.
  explicit SoupGenerator(std::uint32_t seed) : rng_(seed) {}

  std::string next() {
    std::string out;
    const int pieces = pick(1, 40);
    for (int i = 0; i < pieces; ++i) piece(out);
    return out;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  template <class T>
  const T& any(const std::vector<T>& v) {
    // v must not be empty: the upper bound would be -1, below lo, which uniform_int_distribution
    // does not allow.
    return v[static_cast<std::size_t>(pick(0, static_cast<int>(v.size()) - 1))];
  }

  void piece(std::string& out) {
    static const std::vector<std::string> kTags = {
        "p", "br", "h1", "h2", "h3", "h4", "hr", "strong", "b", "em", "i", "u", "s", "sub", "sup",
        "ul", "ol", "li", "input", "code", "pre", "blockquote", "span", "table", "thead", "tbody",
        "tfoot", "tr", "th", "td", "caption", "col", "a", "img", "div", "script", "style", "svg",
        "math", "mi", "foreignObject", "template", "form", "select", "option", "textarea", "title",
        "iframe", "object", "noscript", "xmp", "plaintext", "listing", "frameset", "body", "html",
        "head", "meta", "base", "button", "label", "font", "nobr", "image", "isindex", "x-y"};
    static const std::vector<std::string> kAttrs = {
        "href", "src", "onclick", "onerror", "style", "class", "type", "checked", "colspan",
        "rowspan", "id", "data-x", "xlink:href", "formaction", "srcdoc", "rel", "target", "HREF"};
    static const std::vector<std::string> kValues = {
        "javascript:alert(1)", " JaVaScRiPt:alert(1)", "java\tscript:x", "data:text/html,<b>",
        "vbscript:x", "http://example.com/", "HTTPS://x.org/a?b#c", "mailto:a@b.c",
        "attachment://" + std::string(64, 'a'), "attachment://" + std::string(64, 'A'),
        "https://exa mple.com", "http://[::1]:80/", "http://256.1.1.1/", "//evil.com", "/rel",
        "#top", "checkbox", "text", "2", "010", "65", "tc-red foo hl-blue",
        "font-size: 12px; color: red; text-align: center", "font-family: url(x)",
        "font-family: 'A', B; text-transform: uppercase", "x\\y", "\"><script>x</script>",
        "&quot;&#0;&#x110000;", "\xff\xfe", ""};
    // The NUL needs an explicit length, because a plain literal would end there and add nothing.
    // The lone \xC3 and the encoded surrogate \xED\xA0\x80 are malformed UTF-8, while the output
    // has to be valid.
    static const std::vector<std::string> kText = {
        "text", " ", "\n", "\r\n", "\r", std::string("\0", 1), "&amp;", "&lt;", "&nbsp;", "&#0;",
        "&#x110000;", "&bogus;", "<", ">", "\"", "'", "\xC3\xA9", "\xE2\x80\xA2", "\xFF", "\xC3",
        "\xED\xA0\x80", "\xEF\xBB\xBF", "<!--", "-->", "<!-- c -->", "<![CDATA[x]]>", "<?pi?>",
        "<!DOCTYPE html>", "</", "</p>", "</b>", "</table>", "</svg>", "[ ]", "[x]"};
    // Of ten equal chances, three give a start tag, two an end tag and five a text piece. Names
    // are picked independently, so an end tag need not match anything open.
    switch (pick(0, 9)) {
      case 0: case 1: case 2: {  // start tag with attributes
        out += "<" + any(kTags);
        const int attrs = pick(0, 3);
        for (int a = 0; a < attrs; ++a) {
          out += " " + any(kAttrs);
          switch (pick(0, 3)) {
            case 0: break;
            case 1: out += "=\"" + any(kValues) + "\""; break;
            case 2: out += "='" + any(kValues) + "'"; break;
            default: out += "=" + any(kValues); break;
          }
        }
        out += pick(0, 5) == 0 ? "/>" : ">";
        break;
      }
      case 3: case 4:
        out += "</" + any(kTags) + ">";
        break;
      default:
        out += any(kText);
    }
  }

  std::mt19937 rng_;
};

TEST(HostileHtml, RandomSoupSanitisesToAFixedPointWithinPolicy) {
  SoupGenerator gen(20260314);
  for (int i = 0; i < 3000; ++i) {
    const std::string input = gen.next();
    SCOPED_TRACE(input);
    const SanitizedBody once = body_sanitize(input, keep_every_picture());
    expect_within_policy(once.html);
    // A second run over the first run's output must change neither the HTML nor the picture ids;
    // otherwise a body would alter each time it was sanitised again.
    const SanitizedBody twice = body_sanitize(once.html, keep_every_picture());
    ASSERT_EQ(twice.html, once.html);
    ASSERT_EQ(twice.attachment_refs, once.attachment_refs);
    // The secret path (measured writes, wiped buffers) gives the same answers.
    const SanitizedBody secret = body_sanitize(input, keep_every_picture(), SanitizeOptions{.secret = true});
    ASSERT_EQ(secret.html, once.html);
    ASSERT_EQ(body_plain_text(*secret.root, true).text, body_plain_text(*once.root).text);
    // An ASSERT inside expect_within_policy returns only from that helper, so the loop has to look
    // for the failure itself to stop at the first bad input.
    if (HasFatalFailure()) return;
  }
}

// A seeded generator of the mixes the HTML parser treats specially: SVG and
// MathML content (with its HTML integration points and the tags that break
// out of it), template contents, tables inside foreign content, byte-order
// marks between elements the prune removes, and table nests deep enough to
// meet the nesting cap.
class MixGenerator {
 public:
  explicit MixGenerator(std::uint32_t seed) : rng_(seed) {}

  std::string next() {
    static const std::vector<std::string> kPieces = {
        "<svg>", "</svg>", "<math>", "</math>", "<svg><foreignObject>", "</foreignObject>", "<math><mi>",
        "<math><annotation-xml encoding=\"text/html\">", "<svg><desc>", "<svg><title>", "<svg><style>",
        "<template>", "</template>", "<table>", "</table>", "<tr>", "<td>", "<th>", "<tbody>", "<caption>",
        "<a href=\"http://a.example/\">", "<a href=\"http://b.example/\">", "</a>", "<li>", "</li>", "<ul>",
        "<ol>", "<h1>", "<h2>", "<h3>", "</h1>", "</h2>", "<p>", "</p>", "<pre>", "<blockquote>", "<span>",
        "<strong>", "<em>", "<font color=red>", "<input type=checkbox>", "<input>", "<img>", "<br>", "<hr>",
        "<img src=\"attachment://" + std::string(64, 'b') + "\">", "<select>", "<option>", "<textarea>",
        "x", "text", " ", "\n", "&#xFEFF;", "\xEF\xBB\xBF", "&#xFEFF;x"};
    std::string out;
    // One input in eight starts with a deep nest. It has 60 to 90 levels of three or four tags
    // each, so at least 180 start tags come before the random pieces.
    if (pick(0, 7) == 0) {
      out += pick(0, 1) ? "<svg>" : "<math><mi>";
      const int levels = pick(60, 90);
      for (int i = 0; i < levels; ++i) out += pick(0, 3) ? "<table><tr><td>" : "<table><tbody><tr><th>";
    }
    const int pieces = pick(1, 24);
    for (int i = 0; i < pieces; ++i) out += kPieces[static_cast<std::size_t>(pick(0, static_cast<int>(kPieces.size()) - 1))];
    return out;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::mt19937 rng_;
};

TEST(HostileHtml, ForeignTemplateAndTableMixesSanitiseToAFixedPoint) {
  MixGenerator gen(20261214);
  for (int i = 0; i < 6000; ++i) {
    const std::string input = gen.next();
    SCOPED_TRACE(input);
    const SanitizedBody once = body_sanitize(input, keep_every_picture());
    expect_within_policy(once.html);
    ASSERT_EQ(body_sanitize(once.html, keep_every_picture()).html, once.html);
    if (HasFatalFailure()) return;
  }
}

TEST(HostileHtml, KnownAttacksLeaveNoMarkupBehind) {
  // &#x09; is a tab and &#106; is a j, so those two links do not read as javascript: in the raw
  // bytes. They show what they are only after the parser has decoded the references and, for the
  // first, the tab is ignored.
  const char* attacks[] = {
      "<img src=x onerror=alert(1)>",
      "<svg><script>alert(1)</script></svg>",
      "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
      "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">",
      "<a href=\"jav&#x09;ascript:alert(1)\">x</a>",
      "<a href=\"&#106;avascript:alert(1)\">x</a>",
      "<a href=\" data:text/html;base64,PHNjcmlwdD4=\">x</a>",
      "<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>",
      "<template><script>alert(1)</script></template>",
      "<textarea><script>alert(1)</script></textarea>",
      "<p style=\"background:url(javascript:alert(1))\">x</p>",
      "<p style=\"font-size: 1px; font-family: expression(alert(1))\">x</p>",
      "<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>",
      "<!--><script>alert(1)</script>-->",
      "<xmp><script>x</script></xmp><plaintext><b>",
  };
  for (const char* a : attacks) {
    SCOPED_TRACE(a);
    const std::string out = body_sanitize(a, keep_every_picture()).html;
    expect_within_policy(out);
    EXPECT_EQ(body_sanitize(out, keep_every_picture()).html, out);
  }
}

// Runs `fn` on a thread with a small stack, so that any walk that recursed
// with the tree's depth would overflow it.
void on_small_stack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size is 1 MiB. An overflow would end the whole test process rather than fail one check.
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t thread;
  // pthread_create takes a plain function pointer, which a lambda converts to only without
  // captures, so fn travels through the void pointer.
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&fn)), 0);
  // Joining before the return keeps fn, and the locals its callers capture by reference, alive
  // while the thread uses them.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(HostileHtml, HundredThousandDeepNestingStaysBounded) {
  // One opener per way the parser's cost grows with depth: scope checks,
  // list items, formatting elements, table cells, the adoption agency.
  const char* openers[] = {"<div>", "<ul><li>", "<i><b><u>", "<table><tr><td>", "<a href=\"http://x.org/\">"};
  for (const char* opener : openers) {
    SCOPED_TRACE(opener);
    std::string html;
    // An opener may hold several tags: "<i><b><u>" puts 300,000 start tags in the input, none of
    // them closed.
    for (int i = 0; i < 100'000; ++i) html += opener;
    html += "deep";
    on_small_stack([&] {
      SanitizedBody b = body_sanitize(html, keep_every_picture());
      EXPECT_NE(b.html.find("deep"), std::string::npos);
      const PlainText pt = body_plain_text(*b.root);
      // The word must open the plain text, so the lists, cells and links around it may put no
      // characters ahead of it.
      EXPECT_EQ(pt.text.substr(0, 4), "deep");
      expect_within_policy(b.html);
    });
  }
}

TEST(HostileHtml, FormattingReopenedAfterParagraphsStaysBounded) {
  // Closing a paragraph closes its formatting elements, which the parser then
  // reopens: depth can grow without any start tag staying open.
  std::string html;
  for (int round = 0; round < 400; ++round) {
    html += "<p>";
    // The classes differ because the parser's list of active formatting elements keeps at most
    // three identical entries. One repeated class would leave three to reopen at the x, while 200
    // distinct ones leave 200 from a single round.
    for (int i = 0; i < 200; ++i) html += "<b class=\"c" + std::to_string(i) + "\">";
    html += "</p>x";
  }
  on_small_stack([&] {
    SanitizedBody b = body_sanitize(html, keep_every_picture());
    expect_within_policy(b.html);
  });
}

TEST(NestingGuard, LeavesEverydayMarkupAlone) {
  std::string flat_list = "<ul>";
  for (int i = 0; i < 1000; ++i) flat_list += "<li>item";  // implied ends
  std::string paragraphs;
  for (int i = 0; i < 1000; ++i) paragraphs += "<p>para";
  std::string cells = "<table>";
  // Nothing is closed here: a td ends the cell before it and a tr ends the row. A counter that
  // ignored implied ends would see 3,000 tags open besides the table.
  for (int i = 0; i < 1000; ++i) cells += "<tr><td>a<td>b";
  std::string closed;
  for (int i = 0; i < 100; ++i) closed += "<ul><li>";
  for (int i = 0; i < 100; ++i) closed += "</li></ul>";
  // closed + closed opens 400 tags but never has more than 200 open at once, so a depth that
  // failed to fall at end tags would count twice too many.
  for (const std::string& html : {flat_list, paragraphs, cells, closed + closed}) {
    EXPECT_FALSE(html_cap_nesting(html).has_value());
  }
}

TEST(NestingGuard, DropsOnlyTheTagsBeyondTheCap) {
  std::string html;
  for (int i = 0; i < 5; ++i) html += "<span>";
  html += "x";
  for (int i = 0; i < 5; ++i) html += "</span>";
  html += "<b>y</b>";
  // With a cap of 3 the fourth and fifth span go, and so do two of the five end tags, which keeps
  // the rest balanced. The depth is back at 0 by the b, so that tag stays.
  const auto capped = html_cap_nesting(html, 3);
  ASSERT_TRUE(capped.has_value());
  EXPECT_EQ(*capped, "<span><span><span>x</span></span></span><b>y</b>");

  // Tags inside raw text and comments are not markup.
  EXPECT_FALSE(html_cap_nesting("<script><b><b><b><b></script><!--<b><b><b><b>-->", 3).has_value());
  // An attribute value holding ">" does not end the tag.
  EXPECT_EQ(html_cap_nesting("<i a='>'><i><i><i>z", 3), "<i a='>'><i><i>z");
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

// One tag with thousands of distinct attribute names: the parser compares
// each name with every earlier one, so only a bounded number may reach it,
// and the body must come out as if all of them had.
TEST(NestingGuard, BoundsTheAttributesOfOneTag) {
  // A span is not a void element, so HTML ignores the closing slash and reads both forms as a
  // start tag. Both must give the same output.
  for (const bool self_closing : {false, true}) {
    std::string tag = "<span";
    // The names are all distinct, so the parser would drop none of them as a duplicate.
    for (int i = 0; i < 10'000; ++i) tag += " data-a" + std::to_string(i) + "=\"v\"";
    tag += " CLASS='part tc-red' style=color:red href=x";
    tag += self_closing ? "/>" : ">";
    const std::string html = "<p>" + tag + "text</span> after</p>";

    const auto capped = html_cap_nesting(html);
    ASSERT_TRUE(capped.has_value());
    const std::unique_ptr<Document> doc = html_parse_fragment(*capped);
    const Node* span = doc->root()->children.at(0)->children.at(0);
    ASSERT_EQ(span->name, "span");
    // The extra three are class, style and href. They are written after the 10,000 others and must
    // be kept although the cap is long passed; href is the last of them, so finding it at the back
    // shows that the order holds.
    EXPECT_LE(span->attributes.size(), kHtmlAttributeCap + 3);
    EXPECT_EQ(span->attributes.back().name, "href");

    EXPECT_EQ(body_sanitize(html, keep_every_picture()).html,
              "<p><span class=\"part tc-red\">text</span> after</p>");
  }
  // A tag at the cap is left as it is.
  std::string at_cap = "<p";
  // The names run from a0 to one below the cap, which makes exactly the permitted number; the
  // guard answers with no value when there is nothing to change.
  for (std::size_t i = 0; i < kHtmlAttributeCap; ++i) at_cap += " a" + std::to_string(i);
  at_cap += ">x</p>";
  EXPECT_FALSE(html_cap_nesting(at_cap).has_value());
}

}  // namespace
}  // namespace quillory
