#include "core/detection/patterns.h"

#include <algorithm>

namespace quillory::detect::patterns {

#define QUILLORY_PATTERN(NAME, TEXT)   \
  const Regex& NAME() {                \
    static const Regex re(TEXT);       \
    return re;                         \
  }

QUILLORY_PATTERN(HASHTAG, R"((?m)(?:^|[\s(\[{])#(\p{L}[\p{L}\p{M}\p{Nd}_-]*))")
QUILLORY_PATTERN(WEEKDAY, R"((?i)\b(monday|tuesday|wednesday|thursday|friday|saturday|sunday)\b)")
QUILLORY_PATTERN(CHECKBOX_LINE, R"((?mi)^\s*(?:[-*•]\s*|\d+[.)]\s*)?\[[ xX]\])")
QUILLORY_PATTERN(BASE64_RUN, R"([A-Za-z0-9+/]{18,}={0,2})")
QUILLORY_PATTERN(CONNECTORS_ONLY, R"((?i)^[\s,]*(?:(?:\b(?:at|on|by|before|around)\b|@)[\s,]*)*$)")
QUILLORY_PATTERN(DUE_LEAD_WORDS, R"((?i)(?:(?:\b(?:before|by|on|at|due|next|around)|\bno\s+later\s+than)\s+|@\s*)+$)")
QUILLORY_PATTERN(TODO_WORD_LINE, R"((?mi)^\s*(?:[-*•]\s*|\d+[.)]\s*|\[[ xX]\]\s*)?(?:todo|to[- ]do|remind\s+me|reminder)\b)")
QUILLORY_PATTERN(CLAUSE_BREAK, R"((?i)[.;,!?\n]|\b(?:and|then|but|or)\b)")
QUILLORY_PATTERN(ORDINAL_DAY,
                 R"((?i)\b(?:(?:on|by|before|due)\s+(?:the\s+)?|the\s+)?\d{1,2}(?:st|nd|rd|th)(?:\s*$|\s*[,.;:!?)]|\s+(?:of|at|by|every|each|before)\b|\s*@|\s+\d))")
QUILLORY_PATTERN(PART_WORD, R"((?i)^(part|model|sku)$)")
QUILLORY_PATTERN(RELATIVE_DAY, R"((?i)\b(tomorrow|today)\b)")
QUILLORY_PATTERN(LONG_TOKEN, R"(\b[A-Za-z0-9_-]{20,}\b)")
QUILLORY_PATTERN(KEY_GROUPS, R"(\b(?:[A-Za-z0-9]{5}(?:-[A-Za-z0-9]{5}){4,}|[A-Za-z0-9]{4}(?:-[A-Za-z0-9]{4}){3,})\b)")
QUILLORY_PATTERN(DEADLINE_LEAD, R"((?i)(?:\b(?:before|by|at|around)\s+|\bno\s+later\s+than\s+|@\s*)$)")
QUILLORY_PATTERN(BEFORE_DEADLINE,
                 R"((?i)\bbefore\s+(?:\d{1,2}(?::\d{2})?\s*(?:am|pm)|monday|tuesday|wednesday|thursday|friday|saturday|sunday|tomorrow|today|noon|midnight)\b)")
QUILLORY_PATTERN(PEM_KEY_END, R"(-----END [A-Z0-9 ]*PRIVATE KEY[A-Z ]*-----)")
QUILLORY_PATTERN(PEM_KEY_BEGIN, R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY[A-Z ]*-----)")
QUILLORY_PATTERN(PROMPT_VERB, R"((?i)^\s*(?:build|write|make|create|draft|explain|summarize|rewrite|list)\b)")
QUILLORY_PATTERN(CLOCK_TIME, R"((?i)\b(\d{1,2})(?::(\d{2}))?\s*(?:(am|pm)\b|([ap])\.m\.))")
QUILLORY_PATTERN(AVERY_LABEL, R"((?i)\bAvery\s+\d{3,6}\b)")
QUILLORY_PATTERN(HEX_COLOR, R"((?i)#(?:[0-9a-f]{6}|[0-9a-f]{3})\b)")
QUILLORY_PATTERN(CLAUDE_WORD, R"((?i)\bclaude\b)")
QUILLORY_PATTERN(UPS_TRACKING, R"(\b1[Zz][A-Za-z0-9]{16}\b)")
QUILLORY_PATTERN(USPS_TRACKING, R"(\b9[2345](?:[0-9]{20}|[0-9]{2}(?: [0-9]{4}){4} [0-9]{2})\b)")
QUILLORY_PATTERN(FEDEX_TRACKING,
                 R"((?i)\bfedex[ \t]*[:#]?[ \t]+(?:tracking[ \t]*(?:number[ \t]*)?[:#]?[ \t]*)?([0-9]{12}|[0-9]{14}|[0-9]{15})\b)")
QUILLORY_PATTERN(
    US_ADDRESS,
    R"((?im)^[ \t]*[0-9]{1,6}[ \t]+[A-Z0-9 .'-]{1,80}[ \t]+(?:street|st|avenue|ave|road|rd|drive|dr|lane|ln|court|ct|boulevard|blvd|way|place|pl)\.?[ \t]*\r?\n[A-Z .'-]{1,60},?[ \t]+(?:AL|AK|AZ|AR|CA|CO|CT|DE|DC|FL|GA|HI|ID|IL|IN|IA|KS|KY|LA|ME|MD|MA|MI|MN|MS|MO|MT|NE|NV|NH|NJ|NM|NY|NC|ND|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VT|VA|WA|WV|WI|WY)[ \t]+[0-9]{5}(?:-[0-9]{4})?[ \t]*$)")

#undef QUILLORY_PATTERN

namespace {
constexpr const char* kMonths =
    "jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|"
    "sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?";
}  // namespace

std::string month_date_text() {
  std::string s = R"((?i)\b(?:(?P<month>)";
  s += kMonths;
  s += R"()\.?\s+(?P<day>\d{1,2})(?:st|nd|rd|th)?|(?:the\s+)?(?P<day_first>\d{1,2})(?:st|nd|rd|th)?\s+(?:of\s+)?(?P<month_last>)";
  s += kMonths;
  s += "))\\b";
  return s;
}

std::string repeat_phrase_text() {
  std::string s =
      R"((?i)\b(?:(?P<adverb>daily|weekly|monthly|yearly|annually)|(?:every\s+(?P<other>other)\s+|(?:every|each)\s+)(?P<unit>)";
  s += "day|weekday|week|month|year|monday|tuesday|wednesday|thursday|friday|saturday|sunday";
  s += R"()|(?:every|each)\s+(?P<count>\d{1,2})\s+(?P<units>days?|weekdays?|weeks?|months?|years?))\b)";
  return s;
}

const Regex& MONTH_DATE() {
  static const Regex re(month_date_text());
  return re;
}

const Regex& REPEAT_PHRASE() {
  static const Regex re(repeat_phrase_text());
  return re;
}

const Regex& NANP_PHONE() {
  static const Regex re(
      "(?x)\n"
      "        (?: (?: \\+ | \\b ) 1 [-.\\s]? )?          # +1, 1-, or no country code\n"
      "        (?: \\( [2-9]\\d{2} \\) | \\b [2-9]\\d{2} )  # area code, parenthesized or bare\n"
      "        [-.\\s]? [2-9]\\d{2}                      # exchange\n"
      "        [-.\\s]? \\d{4} \\b                        # line number\n"
      "        ");
  return re;
}

void fedex_for_each(std::string_view text, const std::function<void(const RegexMatch&)>& f) {
  static const Regex word(R"((?i)\bfedex)");
  constexpr std::size_t kWindow = 256;
  std::size_t from = 0;
  while (from < text.size()) {
    auto w = word.find(text, from);
    if (!w) return;
    std::size_t end = std::min(text.size(), w->start() + kWindow);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    auto m = FEDEX_TRACKING().find(text.substr(0, end), w->start());
    // A match that reaches the window's edge might have gone on in the text.
    if (m && m->start() == w->start() && (m->end() < end || end == text.size())) {
      f(*m);
      from = m->end();
    } else {
      from = w->end();
    }
  }
}

std::vector<std::pair<const char*, const Regex*>> all_patterns() {
  return {
      {"HASHTAG", &HASHTAG()},
      {"WEEKDAY", &WEEKDAY()},
      {"CHECKBOX_LINE", &CHECKBOX_LINE()},
      {"MONTH_DATE", &MONTH_DATE()},
      {"BASE64_RUN", &BASE64_RUN()},
      {"CONNECTORS_ONLY", &CONNECTORS_ONLY()},
      {"DUE_LEAD_WORDS", &DUE_LEAD_WORDS()},
      {"TODO_WORD_LINE", &TODO_WORD_LINE()},
      {"CLAUSE_BREAK", &CLAUSE_BREAK()},
      {"ORDINAL_DAY", &ORDINAL_DAY()},
      {"PART_WORD", &PART_WORD()},
      {"RELATIVE_DAY", &RELATIVE_DAY()},
      {"LONG_TOKEN", &LONG_TOKEN()},
      {"KEY_GROUPS", &KEY_GROUPS()},
      {"DEADLINE_LEAD", &DEADLINE_LEAD()},
      {"BEFORE_DEADLINE", &BEFORE_DEADLINE()},
      {"PEM_KEY_END", &PEM_KEY_END()},
      {"PEM_KEY_BEGIN", &PEM_KEY_BEGIN()},
      {"PROMPT_VERB", &PROMPT_VERB()},
      {"CLOCK_TIME", &CLOCK_TIME()},
      {"AVERY_LABEL", &AVERY_LABEL()},
      {"HEX_COLOR", &HEX_COLOR()},
      {"NANP_PHONE", &NANP_PHONE()},
      {"CLAUDE_WORD", &CLAUDE_WORD()},
      {"REPEAT_PHRASE", &REPEAT_PHRASE()},
      {"UPS_TRACKING", &UPS_TRACKING()},
      {"USPS_TRACKING", &USPS_TRACKING()},
      {"FEDEX_TRACKING", &FEDEX_TRACKING()},
      {"US_ADDRESS", &US_ADDRESS()},
  };
}

}  // namespace quillory::detect::patterns
