// Kind and hint detection: what a note is (its Kind) and where in its plain
// text the program found links, phones, colours, tracking numbers, addresses,
// paths, secret-like text, a code block, a table, a part number and a due date.
//
// detect_analyze is a pure function of the text, the code-block ranges of the
// body (byte ranges of the plain text that came from `pre` blocks), the options
// and "now"; it reads no database and never fails. detect_for_note fixes the
// due time to the local time zone for a stored note. The patterns it uses are
// compiled once per process; any number of threads may call these at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/hints/hints.h"
#include "core/detection/detect_options.h"
#include "core/json/store_enums.h"
#include "core/time/time.h"

namespace quillory {

struct DetectionOptions {
  std::uint64_t long_threshold = 400;  // characters that make a note `long`
  KindSwitches switches{};
};

struct Detection {
  Kind kind = Kind::note;
  Hints hints;
  bool operator==(const Detection&) const = default;
};

// The due's `at` is the instant of the wall-clock time found, read at now's offset.
[[nodiscard]] Detection detect_analyze(std::string_view text, std::span<const Span> code_ranges,
                                       const DetectionOptions& options, const DateTime& now);

// As detect_analyze, with the due's wall-clock time resolved in the system's
// local time zone; a time that a clock change skips or repeats drops the due.
[[nodiscard]] Detection detect_for_note(std::string_view text, std::span<const Span> code_ranges,
                                        const DetectionOptions& options, const DateTime& now);

// Among the characters that are not White_Space, the share that are neither
// ASCII letters or digits nor (from U+00AA on) Unicode letters or numbers.
[[nodiscard]] double symbol_ratio(std::string_view text);

// Whether `word` (lower-cased by the caller) names a secret for a Vault label:
// key, token, secret, license, password, passcode, or "api" before "key".
[[nodiscard]] bool vault_label_keyword(std::string_view word, std::string_view next_word);

}  // namespace quillory
