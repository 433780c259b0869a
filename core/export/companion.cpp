/*
 * Joins notes into one export text and records where each lies, so that the text can later be
 * split into the same notes. Building stores byte ranges and a SHA-256 digest; splitting reads the
 * companion file next to the text file and accepts it only if digest and ranges fit the text
 * exactly. Any mismatch gives nullopt, not a partial list.
 */
#include "core/export/companion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unicode/utf8.h>

#include "core/crypto/sha256.h"
#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"

namespace quillory {

namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;

JsonStatus read_range(const JsonView& v, Range& out) {
  std::vector<std::uint64_t> pair;
  QUILLORY_TRY(json_read(v, pair));
  if (pair.size() != 2) return json_fail(v.error(json_msg_invalid_length(pair.size(), "2 elements in a range")));
  out = {pair[0], pair[1]};
  return {};
}

// Elements gather in a local list, so a bad one leaves out as it was.
JsonStatus read_ranges(const JsonView& v, std::vector<Range>& out) {
  if (!v.is_array()) return json_fail(v.invalid_type("a sequence"));
  std::vector<Range> items;
  // The lambda needs its declared return type: the macro returns a helper object that has to
  // convert to JsonStatus.
  QUILLORY_TRY(v.for_each_element([&](std::size_t, const JsonView& e) -> JsonStatus {
    Range r;
    QUILLORY_TRY(read_range(e, r));
    items.push_back(r);
    return {};
  }));
  out = std::move(items);
  return {};
}

const JsonRecord<Companion>& companion_record() {
  // The writer for ranges does nothing because this record only serves reading;
  // export_companion_to_json lays the JSON out by hand.
  static const JsonRecord<Companion> r(
      "Companion",
      {json_field("version", &Companion::version), json_field("digest", &Companion::digest),
       json_field("ranges", &Companion::ranges, read_ranges, [](JsonWriter&, const std::vector<Range>&) {})},
      JsonRecordOptions{.deny_unknown = true});
  return r;
}

// Expects at <= text.size(); the end is tested first so that text[at] stays in bounds. In a text
// of just "é" (C3 A9), offset 1 hits a trail byte and is refused.
bool on_boundary(std::string_view text, std::uint64_t at) {
  return at == text.size() || !U8_IS_TRAIL(static_cast<std::uint8_t>(text[at]));
}

}  // namespace

JsonStatus json_read(const JsonView& v, Companion& out) { return companion_record().read(v, out); }

// The suffix follows the whole name, extension included, so a.txt and a.md get separate
// companions.
std::filesystem::path export_companion_path(const std::filesystem::path& text_file) {
  return std::filesystem::path(text_file.native() + std::string(kCompanionSuffix));
}

// Ranges are half-open byte offsets that leave out the separators. Notes "ab", "" and "c" give
// (0,2), (4,4) and (6,7).
ExportText export_text_build(const std::vector<ExportNoteText>& notes) {
  ExportText out;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) out.text += "\n\n";
    const std::uint64_t start = out.text.size();
    out.text += notes[i].text;
    out.companion.ranges.emplace_back(start, out.text.size());
  }
  out.companion.version = 1;
  out.companion.digest = sha256_hex(out.text);
  return out;
}

std::string export_companion_to_json(const Companion& c) {
  std::string out = "{\n  \"version\": " + std::to_string(c.version) + ",\n  \"digest\": ";
  JsonWriter w;
  w.value(c.digest);
  out += w.take();
  out += ",\n  \"ranges\": ";
  if (c.ranges.empty()) {
    out += "[]";
  } else {
    out += "[";
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      out += i == 0 ? "\n" : ",\n";
      out += "    [\n      " + std::to_string(c.ranges[i].first) + ",\n      " + std::to_string(c.ranges[i].second) +
             "\n    ]";
    }
    out += "\n  ]";
  }
  out += "\n}";
  return out;
}

JsonResult<Companion> json_parse_companion(std::string_view bytes) { return json_parse<Companion>(bytes); }

std::optional<std::vector<std::string>> export_companion_fit(const Companion& c, std::string_view text) {
  if (c.version != 1 || c.digest != sha256_hex(text)) return std::nullopt;
  std::vector<std::string> notes;
  notes.reserve(c.ranges.size());
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < c.ranges.size(); ++i) {
    const auto [start, end] = c.ranges[i];
    // Must come before the slicing below: with start < at the unsigned start - at would wrap, and
    // substr throws when its offset is past the end.
    if (start < at || start > text.size() || end < start || end > text.size()) return std::nullopt;
    if (!on_boundary(text, start) || !on_boundary(text, end)) return std::nullopt;
    const std::string_view between = text.substr(at, start - at);
    // The first note has to begin at byte 0, and each later one exactly one separator after the
    // previous end.
    if (between != (i == 0 ? std::string_view() : std::string_view("\n\n"))) return std::nullopt;
    notes.emplace_back(text.substr(start, end - start));
    at = end;
  }
  // Refuses text left over after the last range; without ranges, only an empty text fits.
  if (at != text.size()) return std::nullopt;
  return notes;
}

std::optional<std::vector<std::string>> export_companion_split(const std::filesystem::path& text_file,
                                                               std::string_view text) {
  const std::filesystem::path path = export_companion_path(text_file);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > kCompanionMaxBytes) return std::nullopt;
  // O_NOFOLLOW refuses a symlink put there since lstat, and O_NONBLOCK keeps the open from waiting
  // on a FIFO.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return std::nullopt;
  // The path may name another file by now, so type and size are taken again from the descriptor.
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return std::nullopt;
  std::string bytes;
  if (fd_read_all(fd.get(), static_cast<std::size_t>(opened.st_size), kCompanionMaxBytes, bytes) != FdReadEnd::whole) {
    return std::nullopt;
  }
  auto companion = json_parse_companion(bytes);
  if (!companion) return std::nullopt;
  return export_companion_fit(*companion, text);
}

}  // namespace quillory
