// Records that the page both sends and receives.
//
// The argument readers (args/) read these records from the page and the answer
// writers (answers/) write them back, so each is declared once here with one
// descriptor (core/json/json_record.h) that gives both its reading rules and
// its written key order: the parked import answers. The theme manifest
// records are the core's (core/themes/package/theme_manifest.h) and so is the
// undo record of an accepted Claude edit (core/claude/claude_records.h).
// The `Patch` update value is the JSON module's
// (core/json/json_patch.h); `Stamp`, `StackFilters`, `Repeat` and
// `KindSwitches` are the core's records with their own readers and writers
// (core/store/records/, core/detection/, core/detection_settings.h).
//
// Members are declared in JSON key order; default member values are what a
// reader gives a key that may be left out. Reading refuses what the records'
// rules refuse with the JSON reader's messages ("missing field `path`" ...).
// Plain values, safe to copy between threads; the descriptors are immutable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_patch.h"
#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/store/records/stamp_json.h"
#include "core/themes/package/theme_manifest.h"
#include "core/time/time.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

// One parked answer of the import screen: a run of chunks and the choice made for them.
struct HeldChunk {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t from_line = 0;
  std::optional<std::uint32_t> to_line;
  bool skip = false;
  bool vault = false;
  bool import_anyway = false;

  bool operator==(const HeldChunk&) const = default;
};

// The parked answers for one file, with the file's state when they were parked.
struct HeldFile {
  std::string path;
  Timestamp mtime{};
  std::uint64_t size = 0;
  bool left_out = false;
  std::optional<std::string> stack_id;
  std::optional<std::string> new_stack_name;
  std::vector<HeldChunk> chunks;

  bool operator==(const HeldFile&) const = default;
};

// The parked answers of one import screen.
struct HeldImport {
  bool newest_at_top = false;
  std::vector<HeldFile> files;

  bool operator==(const HeldImport&) const = default;
};

// Reading: an object by its keys or an array of the members in key order.
// HeldImport, HeldFile and HeldChunk refuse
// keys they do not have.
[[nodiscard]] JsonStatus json_read(const JsonView& v, HeldChunk& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, HeldFile& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, HeldImport& out);

// Writing: keys in declaration order, absent optional values as null.
void json_write(JsonWriter& w, const HeldChunk& v);
void json_write(JsonWriter& w, const HeldFile& v);
void json_write(JsonWriter& w, const HeldImport& v);

}  // namespace quillory
