// The tip prompt state and its milestone rule.
#include "core/settings/tip_prompt.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/json/json_writer.h"
#include "core/store/settings_table.h"
#include "core/store/store.h"

namespace quillory {

namespace {

constexpr std::string_view kTipPromptKey = "tipPrompt";
constexpr std::int64_t kDayMs = 86'400'000;

bool is_milestone(std::uint32_t day) { return std::ranges::find(kTipMilestones, day) != kTipMilestones.end(); }

// Division rounded towards negative infinity, so a clock that went back
// gives negative days.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // C++ division truncates towards zero, so a quotient with a remainder and operands of unlike
  // sign is one too high. For -1 ms over a day, q is 0 and the remainder is -1, which gives day -1
  // and not day 0.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

TipPromptState tip_prompt_from_json(const nlohmann::json& stored) {
  TipPromptState out;
  if (!stored.is_object()) return out;
  if (auto first = stored.find("firstSeen"); first != stored.end() && first->is_number_integer()) {
    // An integer beyond the signed 64-bit range cannot be a time this
    // program wrote; it reads as not seen, like any other bad value.
    if (first->is_number_unsigned()) {
      // Non-negative integers are parsed as unsigned. The upper bound is tested before the cast
      // because 9223372036854775808, one past the signed maximum, would turn negative.
      const auto value = first->get<std::uint64_t>();
      if (value > 0 && value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out.first_seen = static_cast<std::int64_t>(value);
      }
    } else if (first->get<std::int64_t>() > 0) {
      out.first_seen = first->get<std::int64_t>();
    }
  }
  if (auto shown = stored.find("shown"); shown != stored.end() && shown->is_array()) {
    for (const auto& e : *shown) {
      if (!e.is_number_unsigned()) continue;
      // Kept at 64 bits until it has been compared: narrowed first, 4294967310 would wrap to 14
      // and pass as a milestone.
      const auto day = e.get<std::uint64_t>();
      // These numbers repeat kTipMilestones. A milestone added there alone would be written by
      // store_write_tip_prompt_shown and then dropped here on the next read.
      if (day == 14 || day == 180) out.shown.push_back(static_cast<std::uint32_t>(day));
    }
  }
  return out;
}

Result<TipPromptState> tip_prompt_read(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kTipPromptKey));
  if (!value) return TipPromptState{};
  return tip_prompt_from_json(*value);
}

Status tip_prompt_write(Connection& conn, std::int64_t first_seen, std::span<const std::uint32_t> shown) {
  JsonWriter w;
  w.begin_object().key("firstSeen").number(first_seen).key("shown").begin_array();
  for (std::uint32_t day : shown) w.number(day);
  w.end_array().end_object();
  return settings_put_json(conn, kTipPromptKey, w.text());
}

std::optional<std::uint32_t> tip_prompt_check(std::int64_t first_seen, std::span<const std::uint32_t> shown,
                                              std::int64_t now) {
  std::int64_t elapsed_ms = 0;
  // Only a time far before the epoch can overflow; nothing is due then.
  if (__builtin_sub_overflow(now, first_seen, &elapsed_ms)) return std::nullopt;
  const std::int64_t days = floor_div(elapsed_ms, kDayMs);
  std::optional<std::uint32_t> milestone;
  // Relies on the milestones being in ascending order, as the last one reached wins: 200 days
  // passes both tests and leaves 180.
  for (std::uint32_t m : kTipMilestones) {
    if (days >= static_cast<std::int64_t>(m)) milestone = m;
  }
  // Only that latest milestone is looked up, so an unshown 14 is not offered once 180 is reached.
  if (!milestone || std::ranges::find(shown, *milestone) != shown.end()) return std::nullopt;
  return milestone;
}

Result<std::optional<std::uint32_t>> store_write_tip_prompt_check(const Store& store, std::int64_t now) {
  return store_write(store, [&](Connection& conn) -> Result<std::optional<std::uint32_t>> {
    QUILLORY_TRY_ASSIGN(auto state, tip_prompt_read(conn));
    if (!state.first_seen) {
      // Carries over the milestones already read, so a state whose first-seen time is unusable
      // restarts its count without forgetting what was shown.
      QUILLORY_TRY(tip_prompt_write(conn, now, state.shown));
      return std::optional<std::uint32_t>();
    }
    return tip_prompt_check(*state.first_seen, state.shown, now);
  });
}

Status store_write_tip_prompt_shown(const Store& store, std::uint32_t day, std::int64_t now) {
  // Decided before a transaction is opened, so other days leave the store untouched.
  if (!is_milestone(day)) return {};
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(auto state, tip_prompt_read(conn));
    std::vector<std::uint32_t> shown = std::move(state.shown);
    // Adds to what is stored and removes nothing: reporting 14 when 180 is already recorded keeps
    // both.
    for (std::uint32_t m : kTipMilestones) {
      if (m <= day) shown.push_back(m);
    }
    // std::ranges::unique drops only neighbouring repeats, so the sort has to come first. Stored
    // 14, 14, 180 with a new 14 becomes 14, 180.
    std::ranges::sort(shown);
    shown.erase(std::ranges::unique(shown).begin(), shown.end());
    // If no look has recorded a first-seen time yet, showing a prompt starts the count at `now`.
    return tip_prompt_write(conn, state.first_seen.value_or(now), shown);
  });
}

}  // namespace quillory
