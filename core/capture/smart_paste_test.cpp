/*
 * Runs pasted texts through the conversion and compares the whole HTML answer, or its absence,
 * with what is expected.
 */
#include "core/capture/smart_paste.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillory {
namespace {

TEST(SmartPasteTest, TablesCodeAndPlainText) {
  // The two tables headed name and key differ in their values: the header word alone does not keep
  // a table plain, a key in a cell does.
  struct Case {
    const char* name;
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"tab table", "\n a\t<b\r\nc\td\n",
       "<table><tbody><tr><td><p>a</p></td><td><p>&lt;b</p></td></tr><tr><td><p>c</p></td><td><p>d</p></td></tr>"
       "</tbody></table>"},
      {"json code block", "{\n  \"a\": \"x & y\",\n  \"b\": [1, 2]\n}",
       "<pre><code>{\n  \"a\": \"x &amp; y\",\n  \"b\": [1, 2]\n}</code></pre>"},
      {"sentence", "Just a sentence about lunch.", std::nullopt},
      {"the same table without the key", "name\tkey\nprod\tvalue",
       "<table><tbody><tr><td><p>name</p></td><td><p>key</p></td></tr><tr><td><p>prod</p></td><td><p>value</p></td>"
       "</tr></tbody></table>"},
      {"table with a key", "name\tkey\nprod\tAKIAIOSFODNN7EXAMPLE wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = smart_paste_convert(c.in);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.out);
  }
}

TEST(SmartPasteTest, OversizedTextIsRefused) {
  // The 400,000 input bytes are under the body limit by themselves, but each & takes five bytes as
  // &amp;, which makes 2,000,000.
  auto r = smart_paste_convert(std::string(400'000, '&'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::body_too_large);
}

}  // namespace
}  // namespace quillory
