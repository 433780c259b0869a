// Note: one note as the store answers it: its row, its body, tags, Vault
// label and the flags the page needs. A record is a snapshot of the rows taken
// inside the transaction that built it, and owns all its texts and lists.
//
// JSON (one line of the export bundle's "notes.jsonl", compact), keys in this
// order: id, stackId, kind, kindSource, color, pinned, sort, showMore,
// createdAt, modifiedAt, touchedAt, dueAt, repeat, checkedAt, archivedAt,
// deletedAt, originDevice, hints, looksSecret, fromClaude, claudeSuggests,
// bodyStamp, body, vaultLabel, tags. Every optional member is written, as null
// when absent; "tags" is an array, empty when the note has none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/hints/hints.h"
#include "core/hints/repeat_rule.h"
#include "core/json/json_writer.h"
#include "core/json/store_enums.h"
#include "core/store/records/body_record.h"
#include "core/store/records/tag_record.h"
#include "core/time/time.h"

namespace quillory {

struct Note {
  std::string id;
  std::string stack_id;
  Kind kind = Kind::note;
  KindSource kind_source = KindSource::detected;
  std::optional<PaperColor> color;
  bool pinned = false;
  double sort = 0.0;  // order within the pinned group
  bool show_more = false;
  Timestamp created_at{};
  Timestamp modified_at{};
  Timestamp touched_at{};
  std::optional<Timestamp> due_at;
  std::optional<Repeat> repeat;  // only while due_at is set
  std::optional<Timestamp> checked_at;
  std::optional<Timestamp> archived_at;
  std::optional<Timestamp> deleted_at;  // in the trash since
  std::optional<std::string> origin_device;
  Hints hints;
  bool looks_secret = false;
  bool from_claude = false;
  bool claude_suggests = false;
  std::optional<Stamp> body_stamp;
  std::optional<Body> body;
  std::optional<std::string> vault_label;  // set only for a sealed note
  std::vector<Tag> tags;

  bool operator==(const Note&) const = default;
};

void json_write(JsonWriter& w, const Note& note);
[[nodiscard]] std::string export_note_write_json(const Note& note);

}  // namespace quillory
