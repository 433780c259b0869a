// The shared file ("devices/{device}/shared.json"): what all synced stacks of
// one PC have in common, the tag colours and the saved smart stacks, each
// entry a field version stamped with the change that made it, a removal
// travelling as an entry marked deleted (a tombstone).
//
// Reading is lenient beyond the envelope: a member of the wrong type, an
// entry without a readable stamp, a blank tag name, a smart stack key outside
// "smart-" and 6 to 64 bytes, or an entry with neither a definition nor
// "deleted" true is left out. Tag names fold to ASCII lower case; of two that
// fold alike the winner by stamp stays. Equal content gives equal bytes.
// Pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/json/value/json_value.h"
#include "core/sync/note_file.h"

namespace quillory {

inline constexpr std::size_t kSharedFileMaxBytes = 16'777'216;

struct SharedColorValue {
  std::optional<PaperColor> color;
  bool deleted = false;
  bool operator==(const SharedColorValue&) const = default;
};

struct SharedSmartValue {
  std::optional<nlohmann::json> definition;  // the smart stack's object without "id"
  bool deleted = false;
  bool operator==(const SharedSmartValue&) const = default;
};

using SharedTagColor = Stamped<SharedColorValue>;
using SharedSmartStack = Stamped<SharedSmartValue>;

struct SharedFile {
  std::map<std::string, SharedTagColor> tag_colors;     // lower-case tag name -> entry
  std::map<std::string, SharedSmartStack> smart_stacks;  // smart stack id -> entry
  JsonMembers rest;                                      // other top-level members, without "fmt"
  bool operator==(const SharedFile&) const = default;
};

[[nodiscard]] Result<SharedFile> shared_file_read(std::string_view bytes);
// Both maps always written, empty ones as {}.
[[nodiscard]] std::string shared_file_write(const SharedFile& file);

// The entry's compact JSON text as the file writes it.
[[nodiscard]] std::string shared_entry_text(const SharedTagColor& entry);
[[nodiscard]] std::string shared_entry_text(const SharedSmartStack& entry);

// The winner of two entries of one key: a stamp beats none, the later stamp
// wins (the greater device id at one instant), and of equal stamps `a` when
// the two are equal, else the one whose JSON text sorts higher.
[[nodiscard]] const SharedTagColor& shared_entry_winner(const SharedTagColor& a, const SharedTagColor& b);
[[nodiscard]] const SharedSmartStack& shared_entry_winner(const SharedSmartStack& a, const SharedSmartStack& b);

// Only A to Z change.
[[nodiscard]] std::string ascii_fold_lower(std::string_view text);

}  // namespace quillory
