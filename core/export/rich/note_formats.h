// One note in the four forms the card menu copies: its plain text, Markdown,
// AI text and HTML (a whole document when the page sends a palette, else the
// prepared fragment). Reads the note, its pictures and its stack, each under
// the connection lock on its own; changes nothing. Blocking-pool work.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

struct NoteFormatTexts {
  std::string plain;
  std::string markdown;
  std::string ai;
  std::string html;

  NoteFormatTexts() = default;
  NoteFormatTexts(NoteFormatTexts&&) = default;
  NoteFormatTexts& operator=(NoteFormatTexts&&) = default;
  ~NoteFormatTexts();  // zeroes the four texts
};

// `vault_locked` for a sealed note; the palette (when given) is checked last.
[[nodiscard]] Result<NoteFormatTexts> note_formats_build(const Store& store, std::string_view note_id,
                                                         const std::optional<std::vector<std::string>>& palette);

}  // namespace quillory
