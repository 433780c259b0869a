// The picture of one note on this PC that every sync decision about it starts
// from: what the store holds now, what this PC last synced (the base), which
// fields changed locally since and when, and the note file this PC would write
// to the drive for it now. Read in one call; writes nothing, leaves the
// hybrid clock alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/change_log/change_log.h"
#include "core/store/connection.h"
#include "core/sync/note_file.h"

namespace quillory {

// Bits of a change's field mask, one per stamped field of the note file:
// the change log's own.
namespace sync_field = change_fields;

// One notes row with what belongs to it.
struct LocalNoteRow {
  std::string stack_id;
  std::vector<std::string> tag_names;  // in the store's tag order
  std::optional<Stamp> body_stamp;     // only a readable stamp whose device is a ULID
  std::optional<std::string> html;     // none without a bodies row
  Timestamp created_at{};
  Timestamp modified_at{};
  std::optional<Timestamp> due_at, checked_at, archived_at, deleted_at;
  double sort = 0.0;
  bool pinned = false;
  Kind kind = Kind::note;
  KindSource kind_source = KindSource::detected;
  std::optional<PaperColor> color;
  std::optional<Repeat> repeat;  // only while due_at is set
  bool show_more = false;
  bool from_claude = false;
  bool sealed = false;  // a vault_entries row exists
};

// The newest modified_at of the counted change_log rows per field bit (index
// = bit position, body first), and of the rows that delete the note.
struct PendingTimes {
  std::array<std::optional<Timestamp>, 9> fields{};
  std::optional<Timestamp> deleted;

  [[nodiscard]] const std::optional<Timestamp>& of(std::uint32_t bit) const;
  [[nodiscard]] bool any() const;
  [[nodiscard]] bool body() const { return fields[0].has_value(); }
};

// Which sealed bodies the note file carries.
enum class SealedBodies : std::uint8_t { foreign_only = 0, all = 1, all_labels_optional = 2, withdraw = 3 };

struct LocalNote {
  std::optional<LocalNoteRow> row;
  std::optional<NoteFile> base;
  std::optional<NoteFile> file;
  PendingTimes pending;
};

[[nodiscard]] Result<LocalNote> sync_local_note_read(Connection& conn, std::string_view device_id,
                                                     std::string_view note_id, SealedBodies sealed_bodies);

}  // namespace quillory
