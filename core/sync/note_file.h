// The note file: one version of one note as sync writes it to a drive, keeps
// it as a note's last-synced base and holds it back for the user. Every part
// of a note that can change on more than one PC is a field version with its
// own stamp; the version vector says which changes of which PCs the version
// already includes.
//
// Reading is lenient: a bad field becomes the absent version, a bad stamp no
// stamp, a bad vector entry or held stamp is dropped, and members this
// program does not know are kept and written back unchanged. Only the
// envelope, "id" and "author" can fail a file. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/hints/repeat_rule.h"
#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/json/value/json_value.h"
#include "core/time/time.h"

namespace quillory {

// Members read beside the known ones, by key in byte order; written back as read.
using JsonMembers = std::map<std::string, nlohmann::json>;

// For each device, the time of its newest change a version includes.
using VersionVector = std::map<std::string, Timestamp>;

// A field version: the stamp of the change that last set it, its value, and
// the members found beside them. The absent version: no stamp, T's default,
// no other members.
template <class T>
struct Stamped {
  std::optional<Stamp> stamp;
  T value{};
  JsonMembers other;
  bool operator==(const Stamped&) const = default;
};

// The sealed form of a body: the note's Vault entry as it travels.
struct SealedBody {
  std::string key_id;
  std::vector<std::uint8_t> nonce;       // 12 bytes
  std::vector<std::uint8_t> ciphertext;  // at least 16 bytes
  std::vector<std::uint8_t> label_nonce;
  std::vector<std::uint8_t> label_ct;
  JsonMembers kept;  // the object it was read from, less the five members
  bool operator==(const SealedBody&) const = default;
};

struct BodyWithdrawn {
  bool operator==(const BodyWithdrawn&) const = default;
};

// No body, an html body, a sealed body, or a withdrawn one (kept off the drive).
using SyncBody = std::variant<std::monostate, std::string, SealedBody, BodyWithdrawn>;

[[nodiscard]] inline bool body_has_value(const SyncBody& b) { return !std::holds_alternative<std::monostate>(b); }
[[nodiscard]] inline bool body_is_html(const SyncBody& b) { return std::holds_alternative<std::string>(b); }
[[nodiscard]] inline bool body_is_sealed(const SyncBody& b) { return std::holds_alternative<SealedBody>(b); }
[[nodiscard]] inline bool body_is_withdrawn(const SyncBody& b) { return std::holds_alternative<BodyWithdrawn>(b); }
// Sealed or withdrawn: the body's text is kept off the drive.
[[nodiscard]] inline bool body_is_closed(const SyncBody& b) { return body_is_sealed(b) || body_is_withdrawn(b); }

struct PinState {
  bool pinned = false;
  double sort = 0.0;
  bool operator==(const PinState&) const = default;
};

struct Lifecycle {
  std::optional<Timestamp> archived_at;
  std::optional<Timestamp> deleted_at;
  bool tombstone = false;
  bool operator==(const Lifecycle&) const = default;
};

struct NoteDates {
  std::optional<Timestamp> due_at;
  std::optional<Timestamp> checked_at;
  std::optional<Repeat> repeat;
  bool operator==(const NoteDates&) const = default;
};

struct NoteFile {
  std::string id;
  std::string author;
  VersionVector vv;
  std::optional<Timestamp> created_at;
  bool from_claude = false;
  std::optional<std::string> conflict_of;
  Stamped<SyncBody> body;
  Stamped<std::string> stack;  // a stack id; empty when absent
  Stamped<PinState> pin;
  Stamped<std::optional<PaperColor>> color;
  Stamped<std::vector<std::string>> tags;
  Stamped<Lifecycle> lifecycle;
  Stamped<NoteDates> dates;
  Stamped<std::optional<Kind>> kind;  // the kind chosen by hand; none when left to detection
  Stamped<bool> show_more;
  std::vector<Stamp> held;  // normalised: ascending, no repeats, at most 32
  JsonMembers other;
  bool operator==(const NoteFile&) const = default;

  [[nodiscard]] bool is_tombstone() const { return lifecycle.value.tombstone; }
};

// The largest note file accepted, in bytes.
inline constexpr std::size_t kNoteFileMaxBytes = 268'435'456;

// The compact file text ("fmt": 1 added, members in byte order). Cannot fail.
[[nodiscard]] std::string sync_note_file_write(const NoteFile& file);

// `invalid_input` "not a Quillory sync file", or `sync_too_new`.
[[nodiscard]] Result<NoteFile> sync_note_file_parse(std::string_view text);

}  // namespace quillory
