// The companion of an exported text file: where each exported note lies in the
// text, and a digest of the whole text, so that importing the file later
// splits it back into exactly those notes. Its file sits beside the text file,
// named like it with ".quillory.json" appended.
//
//   auto [text, companion] = export_text_build(notes);        // notes joined with "\n\n"
//   std::string bytes = export_companion_to_json(companion);  // pretty JSON
//   auto texts = export_companion_split(path, text);          // none: not a match
//
// The JSON is indented by two spaces, every number of a range on its own line,
// no final newline; reading accepts the object (keys in any order, each once,
// no others) or the array [version, digest, ranges]. A companion over
// 8,388,608 bytes is neither written nor read.
//
// Pure, apart from export_companion_split reading the companion file; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.h"

namespace quillory {

inline constexpr std::uint64_t kCompanionMaxBytes = 8'388'608;
inline constexpr std::string_view kCompanionSuffix = ".quillory.json";

struct Companion {
  std::uint32_t version = 1;
  std::string digest;  // SHA-256 of the text, 64 lower-case hex digits
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // [start, end) byte offsets per note

  bool operator==(const Companion&) const = default;
};

struct ExportNoteText {
  std::string note_id;
  std::string text;
};

struct ExportText {
  std::string text;
  Companion companion;
};

[[nodiscard]] std::filesystem::path export_companion_path(const std::filesystem::path& text_file);
[[nodiscard]] ExportText export_text_build(const std::vector<ExportNoteText>& notes);
[[nodiscard]] std::string export_companion_to_json(const Companion& c);
[[nodiscard]] JsonResult<Companion> json_parse_companion(std::string_view bytes);
[[nodiscard]] JsonStatus json_read(const JsonView& v, Companion& out);

// The note texts the companion says `text` holds, or none when the companion
// file is missing, unreadable, too large, not a regular file, or does not fit
// the text exactly.
[[nodiscard]] std::optional<std::vector<std::string>> export_companion_split(const std::filesystem::path& text_file,
                                                                            std::string_view text);

// The same check on a companion already read.
[[nodiscard]] std::optional<std::vector<std::string>> export_companion_fit(const Companion& c, std::string_view text);

}  // namespace quillory
