// The label the program proposes when a note is sealed without one. It is made
// from the note's first line with content: whatever looks secret is masked, web
// addresses shrink to their host, paths to a file name, and numbers and the
// words after a secret keyword are hidden. When nothing readable is left it is
// a dated "Secret · 7 Mar". Pure apart from reading the clock the detector
// needs; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/hints/hints.h"
#include "core/time/time.h"

namespace quillory {

// `when`: the note's creation time as stored (UTC); the fallback's date is
// taken from it without conversion. Always answers a well-formed UTF-8 label of
// 1 to 80 characters holding a letter or a digit; it may still end in white
// space, which vault_label_check trims.
[[nodiscard]] std::string vault_label_suggest(std::string_view text, Timestamp when);

// The masking on its own: `line` with "••••" in place of each usable span, in
// order. A span is skipped when it starts before the end of the last span
// used, ends before it starts or beyond the line, or either end falls inside a
// character.
[[nodiscard]] std::string vault_label_mask(std::string_view line, std::span<const Span> spans);

// Where the first value lies that the suggested label of `text` hides, as a
// byte span of `text`: the first secret-like span the detector finds in the
// first line with content, else the first word (or the value after a
// keyword's "=" or ":") the label turns into "••••". None when the label
// hides nothing, or that line is not well-formed UTF-8.
[[nodiscard]] std::optional<Span> vault_label_hidden_span(std::string_view text);

}  // namespace quillory
