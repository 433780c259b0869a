// The detection patterns: the fixed regular expressions every detector reads.
//
// Each is a process-wide constant, compiled once on first use (thread-safe
// function-local statics) and then shared read-only by all threads. Nothing is
// compiled at start-up and nothing is compiled per call. `all_patterns` lists
// them for the check that every one compiles.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/detection/regex.h"

namespace quillory::detect::patterns {

const Regex& HASHTAG();
const Regex& WEEKDAY();
const Regex& CHECKBOX_LINE();
const Regex& MONTH_DATE();
const Regex& BASE64_RUN();
const Regex& CONNECTORS_ONLY();
const Regex& DUE_LEAD_WORDS();
const Regex& TODO_WORD_LINE();
const Regex& CLAUSE_BREAK();
const Regex& ORDINAL_DAY();
const Regex& PART_WORD();
const Regex& RELATIVE_DAY();
const Regex& LONG_TOKEN();
const Regex& KEY_GROUPS();
const Regex& DEADLINE_LEAD();
const Regex& BEFORE_DEADLINE();
const Regex& PEM_KEY_END();
const Regex& PEM_KEY_BEGIN();
const Regex& PROMPT_VERB();
const Regex& CLOCK_TIME();
const Regex& AVERY_LABEL();
const Regex& HEX_COLOR();
const Regex& NANP_PHONE();
const Regex& CLAUDE_WORD();
const Regex& REPEAT_PHRASE();
const Regex& UPS_TRACKING();
const Regex& USPS_TRACKING();
const Regex& FEDEX_TRACKING();
const Regex& US_ADDRESS();

// Every FEDEX_TRACKING match, left to right. Its runs of blanks overlap
// ("[ \t]*[:#]?[ \t]+"), so a long run of blanks after "fedex" would make the
// backtracking engine retry with the square of the run's length, beyond what
// its limits catch: each match is looked for within 256 bytes of its "fedex".
void fedex_for_each(std::string_view text, const std::function<void(const RegexMatch&)>& f);

// The two assembled patterns' texts (their lengths are part of their contract).
std::string month_date_text();
std::string repeat_phrase_text();

std::vector<std::pair<const char*, const Regex*>> all_patterns();

}  // namespace quillory::detect::patterns
