// Held sync edits: the list the user sees (a title per note, the PC that
// sealed it) and what each answer does.
//
//   discard   - the other PC's sealed or withdrawn version replaces the local
//               plain body; on a conflict copy, the copy goes for good.
//   keepPlain - the local content lives on as a new plain note (same stack,
//               body, colour and tags); the held note takes the other version.
//   sealHere  - as keepPlain, and the new note is sealed into the Vault here;
//               on a copy, the copy itself is sealed. Needs the Vault unlocked.
//
// An answer is one write transaction, rolled back whole on any failure; then
// sealed pictures no note keeps are swept and the database is tidied, a
// failure there answering `scrub_failed` with the answer already saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/held_choice.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

struct DeviceLabel {
  std::string id;
  std::optional<std::string> name;  // the name any synced stack's peers give it
  bool operator==(const DeviceLabel&) const = default;
};

// The name shown for a PC: its name, else the last six characters of its id
// (ids are ULIDs, so characters are bytes), as the drive listing shows it.
[[nodiscard]] std::string device_label_text(const DeviceLabel& label);

struct HeldEdit {
  std::string note_id;
  std::string stack_id;
  std::string title;
  std::optional<DeviceLabel> sealed_by;
  bool copy = false;
  bool operator==(const HeldEdit&) const = default;
};

// The first non-blank line, its white space runs made single spaces, cut to
// 60 characters (at the last space when 31 or more come before it) with "…".
[[nodiscard]] std::string held_note_title(std::string_view plain_text);

[[nodiscard]] Result<std::vector<HeldEdit>> sync_held_list_read(const Store& store);

// The note that now holds the kept content (keepPlain and sealHere; sealHere
// on a copy: the copy), or none. `session` is the Vault's unlock state, if any.
[[nodiscard]] Result<std::optional<Note>> sync_held_answer(const Store& store, const VaultSession* session,
                                                           std::string_view note_id, HeldChoice choice);

}  // namespace quillory
