// The tip prompt: an occasional, voluntary invitation to tip the program's
// maker, offered 14 and 180 days after the store was first seen. It locks and
// limits nothing. The state lives under settings key "tipPrompt" as
// {"firstSeen": ms since the Unix epoch, "shown": [milestones shown]}, written
// anew on every change with exactly those two members.
//
// tip_prompt_check is pure; tip_prompt_read / tip_prompt_write run on the
// caller's connection; the two store_write_ operations each run in one write
// transaction, so two windows cannot overwrite each other's state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/store/connection.h"

namespace quillory {

class Store;

// The milestone days after first seen, in order.
inline constexpr std::array<std::uint32_t, 2> kTipMilestones = {14, 180};

struct TipPromptState {
  std::optional<std::int64_t> first_seen;  // ms since the Unix epoch; none: not yet seen
  std::vector<std::uint32_t> shown;        // milestones already shown, as stored

  bool operator==(const TipPromptState&) const = default;
};

// The state a stored value stands for: firstSeen only as an integer above 0,
// shown as the elements of an array that are 14 or 180, in stored order.
[[nodiscard]] TipPromptState tip_prompt_from_json(const nlohmann::json& stored);

// Reads the state; only a database failure is an error.
[[nodiscard]] Result<TipPromptState> tip_prompt_read(Connection& conn);

// Writes {"firstSeen": first_seen, "shown": shown} under "tipPrompt".
[[nodiscard]] Status tip_prompt_write(Connection& conn, std::int64_t first_seen, std::span<const std::uint32_t> shown);

// The milestone due at `now`: 180 once 180 whole days have passed, else 14
// once 14 have, unless that milestone was shown. There is no catching up: past
// day 180 the 14-day prompt is never offered.
[[nodiscard]] std::optional<std::uint32_t> tip_prompt_check(std::int64_t first_seen,
                                                            std::span<const std::uint32_t> shown, std::int64_t now);

// Whether a prompt is due at `now` (ms since the epoch, 0 before 1970). The
// first look only records `now` as first seen and answers none.
[[nodiscard]] Result<std::optional<std::uint32_t>> store_write_tip_prompt_check(const Store& store, std::int64_t now);

// Records that the page showed the prompt of `day` (14 or 180; reporting 180
// also records 14). Any other day changes nothing and succeeds.
[[nodiscard]] Status store_write_tip_prompt_shown(const Store& store, std::uint32_t day, std::int64_t now);

}  // namespace quillory
