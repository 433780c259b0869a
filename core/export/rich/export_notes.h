// The documents a stack's notes export as: the Markdown of a stack and the
// self-contained HTML document (also the source of the PDF), styled by the
// 128-colour palette the page sends.
//
// Palette: index 0 the page background, 1 the page text, then for each of
// the nine paper groups g (0 for a note without paper colour, 1 to 8 for
// yellow, pink, blue, green, orange, purple, teal, gray) its background at
// 2 + 14g, its text at 3 + 14g and its twelve class colours after them.
// Documents are built in memory; nothing here writes. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/export/rich/export_pictures.h"
#include "core/store/records/note_record.h"
#include "core/store/records/stack_record.h"

namespace quillory {

inline constexpr std::size_t kExportPaletteSize = 128;
inline constexpr std::string_view kExportPaletteProblem = "Choose a valid export palette.";

// One stack's exportable content. The notes' bodies (opened Vault entries
// among them) are zeroed when the set is dropped, the pictures with the map.
struct ExportSet {
  Stack stack;
  std::vector<Note> notes;  // export order
  std::uint64_t omitted_vault = 0;
  ExportPictureMap pictures;

  ExportSet() = default;
  ExportSet(ExportSet&&) = default;
  ExportSet& operator=(ExportSet&&) = default;
  ~ExportSet();
};

// Exactly 128 entries, each "#" and six hex digits (either case); else
// `invalid_input` kExportPaletteProblem.
[[nodiscard]] Status export_palette_check(std::span<const std::string> palette);

// 0 without a paper colour, 1 to 8 for yellow to gray.
[[nodiscard]] std::size_t export_paper_index(const Note& note);

// One note's Markdown: its prepared body rendered with its paper's class
// colours, trimmed. `not_found` for a note without a body.
[[nodiscard]] Result<std::string> rich_export_note_markdown(const Note& note, const ExportSet& set, bool spans,
                                                            bool inline_pictures,
                                                            std::span<const std::string> palette);

// Every note's Markdown joined with "\n\n---\n\n"; the palette is checked first.
[[nodiscard]] Result<std::string> export_join_markdown_notes(const ExportSet& set, bool spans, bool inline_pictures,
                                                             std::span<const std::string> palette);

// "&", "<", ">" and '"' escaped, for the title and the heading.
[[nodiscard]] std::string export_escape_title(std::string_view name);

// The whole HTML document; pictures are always inlined.
[[nodiscard]] Result<std::string> rich_export_html_document(const ExportSet& set,
                                                            std::span<const std::string> palette);

}  // namespace quillory
