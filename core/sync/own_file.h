// OwnFile: what this device remembers of a note file it wrote into a synced
// stack's folder on the drive — the sequence number it was written under, the
// version vector it carried, when it was purged, and four flags that later
// changes set on it. It lives as JSON text in `sync_note.file_ref` (one row
// per stack and note; NULL while this device has written no file there).
//
// JSON form, compact, keys in this order:
//   {"seq":7,"vv":{"<device>":"<stamp text>"},"purgedAt":"<stamp text>",
//    "superseded":true,"plain":false,"gone":true,"oldKey":true}
// "seq", "vv" and "plain" are always written; "purgedAt" only when present;
// the other three flags only when true. Readers take the object (keys in any
// order, unknown keys skipped, a repeated key refused, "seq" and "vv"
// required, "plain" true when missing) or the array of the seven members in
// that order (at least seq and vv).
//
// A stored text over kOwnFileMaxBytes, or one that does not read, counts as
// no record everywhere the column is read: the row is left as it is.
//
// Pure functions; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/errors.h"
#include "core/time/time.h"

namespace quillory {

struct OwnFile {
  std::uint64_t seq = 0;
  std::map<std::string, Timestamp> vv;  // device id → time, in byte order of the ids
  std::optional<Timestamp> purged_at;
  bool superseded = false;
  bool plain = true;  // a record that does not say otherwise describes a plain file
  bool gone = false;
  bool old_key = false;  // a flag only: the record never holds key material

  bool operator==(const OwnFile&) const = default;
};

// The longest `file_ref` text that is read at all.
inline constexpr std::size_t kOwnFileMaxBytes = 65'536;

// The compact JSON text of the record. Never fails.
[[nodiscard]] std::string own_file_write_json(const OwnFile& file);

// One record from the whole text; only white space may follow it. A refusal
// is `invalid_input` carrying the reader's message (missing, duplicate or
// mistyped member, wrong array length, trailing characters ...).
[[nodiscard]] Result<OwnFile> json_parse_own_file(std::string_view text);

// A stored `file_ref` text as a record: nothing when it is longer than
// kOwnFileMaxBytes (not even looked at) or does not read.
[[nodiscard]] std::optional<OwnFile> own_file_from_stored_text(std::string_view file_ref);

// One row of a stack's `sync_note` as a map entry for a sync pass: the note
// id with its record, or nothing under the rule of own_file_from_stored_text.
[[nodiscard]] std::optional<std::pair<std::string, OwnFile>> own_file_entry_from_row(std::string_view note_id,
                                                                                   std::string_view file_ref);

}  // namespace quillory
