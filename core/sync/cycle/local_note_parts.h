// The pieces the local picture of a note is built from, open to the parts of
// the sync cycle that rebuild a note file themselves: a note's Vault entry as
// stored, the choice of one field's stamp, version vectors folded from a
// file's stamps, and the size check of a file with a sealed body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/note_file.h"
#include "core/time/time.h"

namespace quillory {

// A note's vault_entries row as it travels: the label parts are NULL in rows
// sealed before labels were sealed as well.
struct VaultEntry {
  std::optional<std::string> key_id;
  std::vector<std::uint8_t> nonce;
  std::vector<std::uint8_t> ciphertext;
  std::optional<std::vector<std::uint8_t>> label_nonce;
  std::optional<std::vector<std::uint8_t>> label_ct;
  bool operator==(const VaultEntry&) const = default;
};

// The note's entry, or none when it has no row.
[[nodiscard]] Result<std::optional<VaultEntry>> vault_entry_read(Connection& conn, std::string_view note_id);

// What a field's stamp is chosen against: this PC, the note's pending change
// times, whether the note has a base, and its notes row's modified time.
struct FieldStampContext {
  std::string_view device_id;
  const PendingTimes& pending;
  bool has_base = false;
  Timestamp modified_at{};
};

// The stamp of field `bit`, given the base field's stamp and whether the value
// still equals the base's: the base's stamp while equal; else a mark's newest
// time with this PC; else the base's stamp, or none; and for a note never
// synced its modified time with this PC.
[[nodiscard]] std::optional<Stamp> sync_field_stamp(std::uint32_t bit, const std::optional<Stamp>& base_stamp,
                                                    bool equal, const FieldStampContext& ctx);

// `vv` with every stamp of `file` folded in (each device at its latest time),
// and `newest`, when set, folded in as a time of `device_id`.
[[nodiscard]] VersionVector vv_fold_stamps(const VersionVector& vv, const NoteFile& file,
                                           std::string_view device_id, std::optional<Timestamp> newest);

// The newest of the nine field times, and of all ten with the delete time.
[[nodiscard]] std::optional<Timestamp> pending_newest_field(const PendingTimes& pending);
[[nodiscard]] std::optional<Timestamp> pending_newest(const PendingTimes& pending);

// A copy of `file` whose version vector gained its own stamps and this PC's
// newest pending field time.
[[nodiscard]] NoteFile note_file_fold_newest(std::string_view device_id, const PendingTimes& pending,
                                             const NoteFile& file);

// A deep copy, every field with it.
[[nodiscard]] NoteFile note_file_clone(const NoteFile& file);

// Replaces each field of `to` whose bit is in `fields` (the change-log bits)
// by `from`'s version of it, whole: stamp, value and other members.
void note_file_take_fields(NoteFile& to, const NoteFile& from, std::uint32_t fields);

// The length of `file`'s text with its sealed body's ciphertext in Base64,
// measured without encoding the ciphertext: it is set aside while the rest is
// written and put back. A body that is not sealed is measured as it is.
[[nodiscard]] std::size_t sealed_note_file_size(NoteFile& file);
// Whether that length stays within kNoteFileMaxBytes.
[[nodiscard]] bool sealed_note_file_fits(NoteFile& file);

}  // namespace quillory
