#include "core/vault/labels/vault_label_suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "core/vault/labels/vault_label.h"

namespace quillory {
namespace {

using std::chrono::milliseconds, std::chrono::seconds, std::chrono::minutes, std::chrono::hours,
      std::chrono::sys_days, std::chrono::February, std::chrono::March, std::chrono::July,
      std::chrono::December;
using namespace std::chrono_literals;

const std::string kMask = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
const std::string kFallback = "Secret \xC2\xB7 7 Mar";

// 2026-03-07 23:59:59.999 UTC: in most time zones east of UTC it is already the 8th.
const Timestamp kCreated = sys_days{2026y / March / 7} + hours{23} + minutes{59} + seconds{59} + milliseconds{999};

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(VaultLabelSuggest, FirstLineReadableWithoutItsSecrets) {
  struct Case { const char* what; std::string text; std::string want; };
  const Case cases[] = {
      {"empty", "", kFallback},
      {"white space only", " \n\t\r\n\xC2\xA0", kFallback},
      {"only a detected token", "abcdefghij0123456789xyz", kFallback},
      {"detected part of a word masked first", "abcdefghij0123456789xyz@github", kMask + "@github"},
      {"only bullets and symbols left", "-- 1234 --", kFallback},
      {"plain words", "Bank login", "Bank login"},
      {"leading blank lines skipped", "\n   \r\n\t\nWi-Fi at home\nsecond line", "Wi-Fi at home"},
      {"crlf leaves no carriage return", "Wi-Fi at home\r\nsecond", "Wi-Fi at home"},
      {"trimmed at both ends", "  Gate code  \n", "Gate code"},
      {"keyword, colon, value with a digit", "password: hunter2", "password: " + kMask},
      {"key=value in one token", "token=abc", "token=" + kMask},
      {"key=value without a readable value", "secret=--", "secret=--"},
      {"other key=value copied", "user_name=ann", "user_name=ann"},
      {"keyword window of three words", "the secret is under the mat today",
       "the secret is " + kMask + " " + kMask + " mat today"},
      {"is, was, are and symbols use up the window", "Key was - not here now",
       "Key was - " + kMask + " here now"},
      {"keyword wrapped in punctuation", "(License): blue green red yellow",
       "(License): " + kMask + " " + kMask + " " + kMask + " yellow"},
      {"any word with a digit", "PIN 4711 for card 2", "PIN " + kMask + " for card " + kMask},
      {"Unicode digits count", "code \xD9\xA3\xD9\xA4 door", "code " + kMask + " door"},
      {"web address keeps only the host", "https://ann:pa55@mail.example.com:8080/inbox?x#y mail",
       kMask + " mail"},
      {"web address with user info", "https://ann:pw@mail.example.com/inbox mail", "mail.example.com mail"},
      {"host and port", "db.example.com:5432 admin", kMask + " admin"},
      {"scheme must be plain", "a_b://host.example/x", "a_b://host.example/x"},
      {"empty host stays a word", "file:///etc/passwd", "file:///etc/passwd"},
      {"windows path to a file", "C:\\Users\\ann\\Documents\\taxes.xlsx", "taxes"},
      {"unix path to a folder", "/etc/ssh/ backup", "ssh backup"},
      {"home path", "~/.ssh/id_ed", "id_ed"},
      {"relative word with a file name", "docs/plan.md", "plan"},
      {"bare file name loses its extension", "report.pdf draft", "report draft"},
      {"dot-leading name unchanged", ".bashrc", ".bashrc"},
      {"dot-ending name unchanged", "notes. here", "notes. here"},
      {"separators only", "/// and", "/// and"},
      {"100 letters give 80", repeat("a", 100), repeat("a", 80)},
      {"100 two-byte letters give 80", repeat("\xC3\xA9", 100), repeat("\xC3\xA9", 80)},
      {"white space inside is kept", "Bank\t \xC2\xA0login", "Bank\t \xC2\xA0login"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault_label_suggest(c.text, kCreated), c.want) << c.what;
}

TEST(VaultLabelSuggest, FallbackDateIsTheStoredUtcDate) {
  EXPECT_EQ(vault_label_suggest("", sys_days{2024y / February / 29}), "Secret \xC2\xB7 29 Feb");
  EXPECT_EQ(vault_label_suggest("", sys_days{2025y / December / 1}), "Secret \xC2\xB7 1 Dec");
  EXPECT_EQ(vault_label_suggest("", sys_days{1969y / July / 20} + hours{20}), "Secret \xC2\xB7 20 Jul");
  // Far outside any stored time: still a date, no undefined arithmetic.
  EXPECT_EQ(vault_label_suggest("", Timestamp::max()), "Secret \xC2\xB7 31 Dec");
  EXPECT_EQ(vault_label_suggest("", Timestamp::min()), "Secret \xC2\xB7 1 Jan");
}

TEST(VaultLabelSuggest, EightyCharactersEvenWhenTheCutEndsInWhiteSpace) {
  const std::string words = repeat("a", 79) + "  tail";
  EXPECT_EQ(vault_label_suggest(words, kCreated), repeat("a", 79) + " ");
  // A bullet run straddling the cut is counted in characters, never cut in a character.
  const std::string label = vault_label_suggest(repeat("a", 78) + " 12345", kCreated);
  EXPECT_EQ(label, repeat("a", 78) + " \xE2\x80\xA2");
}

TEST(VaultLabelSuggest, IllFormedTextGivesAWellFormedLabel) {
  const std::string inputs[] = {
      "Bank \xFF login",
      "\xC3",
      "\xE2\x82 x",
      repeat("\xC3\xA9", 79) + "\xF0\x9F\x94",
      "\xED\xA0\x80 vault",
      repeat("\x80", 200),
  };
  for (const auto& text : inputs) {
    const std::string label = vault_label_suggest(text, kCreated);
    EXPECT_TRUE(text_utf8_valid(label)) << text;
    EXPECT_TRUE(vault_label_check(label).has_value()) << text;
  }
  EXPECT_EQ(vault_label_suggest("Bank \xFF login", kCreated), "Bank \xEF\xBF\xBD login");
  EXPECT_EQ(vault_label_suggest(repeat("\x80", 200), kCreated), kFallback);
}

TEST(VaultLabelMask, SkipsSpansThatOverlapRunPastOrSplitACharacter) {
  const std::string line = "ab\xC3\xA9" "cdef";  // a b é c d e f: é is bytes 2..3
  struct Case { const char* what; std::vector<Span> spans; std::string want; };
  const Case cases[] = {
      {"none", {}, line},
      {"two in order", {{0, 1}, {4, 5}}, kMask + "b\xC3\xA9" + kMask + "def"},
      {"whole line", {{0, 8}}, kMask},
      {"empty span still masks", {{1, 1}}, "a" + kMask + "b\xC3\xA9" "cdef"},
      {"a skipped span does not block the next", {{0, 3}, {2, 5}}, "ab" + kMask + "def"},
      {"overlap after a used span", {{0, 2}, {1, 5}, {5, 6}}, kMask + "\xC3\xA9" "c" + kMask + "ef"},
      {"start after end", {{5, 4}}, line},
      {"end beyond the line", {{6, 9}}, line},
      {"start far beyond", {{100, 200}}, line},
      {"end inside a character", {{1, 3}}, line},
      {"start inside a character", {{3, 5}}, line},
      {"touching spans both used", {{0, 2}, {2, 4}}, kMask + kMask + "cdef"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault_label_mask(line, c.spans), c.want) << c.what;
}

// The value a label hides is what "Just the secret" copies when nothing in the
// note looks like a key on its own.
TEST(VaultLabelHiddenSpan, TheFirstValueTheLabelMasks) {
  struct Case { const char* what; std::string text; std::string want; };
  const Case cases[] = {
      {"a PIN after a colon", "Bank PIN for the blue card: 4921-77", "4921-77"},
      {"the first of several words with digits", "PIN 4711 for card 2", "4711"},
      {"keyword, colon, value", "password: hunter2 for the bank", "hunter2"},
      {"one token key=value", "token=abc", "abc"},
      {"the word after a keyword", "the secret is under the mat", "under"},
      {"a detected token first", "abcdefghij0123456789xyz@github", "abcdefghij0123456789xyz"},
      {"a host with its port", "db.example.com:5432 admin", "db.example.com:5432"},
      {"on the first line with content", "\n  \nGate code 4711\nsecond 99", "4711"},
      {"nothing hidden", "Bank login", ""},
      {"no content", " \n ", ""},
      {"ill-formed first line", "PIN \xFF 4711", ""},
  };
  for (const auto& c : cases) {
    const auto span = vault_label_hidden_span(c.text);
    const std::string got = span ? c.text.substr(span->start, span->end - span->start) : "";
    EXPECT_EQ(got, c.want) << c.what;
  }
}

}  // namespace
}  // namespace quillory
