// The order of stamps and field versions, and version vectors: how sync
// decides which of two versions of one field wins, identically on every PC.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/value/json_value.h"
#include "core/sync/note_file.h"

namespace quillory {

enum class StampOrder : std::int8_t { older = -1, tie = 0, newer = 1 };

// Of `a` against `b`: a missing stamp is older than any; then the later hlc;
// then the greater device text (byte order).
[[nodiscard]] StampOrder stamp_cmp(const std::optional<Stamp>& a, const std::optional<Stamp>& b);
[[nodiscard]] bool stamp_eq(const Stamp& a, const Stamp& b);

// Ascending, without repeats, at most 32 (the newest stamp of each device kept first).
[[nodiscard]] std::vector<Stamp> sync_sort_entries(std::vector<Stamp> stamps);

// `a` covers `b` when every device of `b` is in `a` with a time not earlier.
[[nodiscard]] bool version_vector_covers(const VersionVector& a, const VersionVector& b);
// Whether `vv` has seen `stamp`: its device is there with a time not earlier.
[[nodiscard]] bool version_vector_has_seen(const VersionVector& vv, const Stamp& stamp);

// The JSON text of one field version as the file writes it (for tie-breaks).
[[nodiscard]] std::string stamped_json_text(const Stamped<SyncBody>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<std::string>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<PinState>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<std::optional<PaperColor>>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<std::vector<std::string>>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<Lifecycle>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<NoteDates>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<std::optional<Kind>>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<bool>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<std::optional<std::string>>& v);
[[nodiscard]] std::string stamped_json_text(const Stamped<StackView>& v);

// Ranking of two versions with equal stamps (or both without): equal versions
// never rank below; for the body, no body or a withdrawn one ranks above html
// or sealed; otherwise the smaller JSON text ranks below.
template <class T>
[[nodiscard]] bool stamped_less(const Stamped<T>& a, const Stamped<T>& b);

// The winner of two versions of one field: a stamp beats none, the newer stamp
// wins, and on a tie `a` when equal, else the greater JSON text.
template <class T>
[[nodiscard]] const Stamped<T>& stamped_pick(const Stamped<T>& a, const Stamped<T>& b);

// A member of unknown type, reduced to what ordering needs.
struct RawStamped {
  std::optional<Stamp> stamp;
  std::string text;  // the member's compact JSON text
};
[[nodiscard]] RawStamped raw_stamped_from_json(const nlohmann::json& value);

}  // namespace quillory
