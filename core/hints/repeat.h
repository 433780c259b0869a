// Repeating to-dos: the calendar logic of a Repeat rule.
//
// A ticked to-do with a repeat moves its due time to the next occurrence; a
// detected due phrase with a repeat that already lies in the past moves past
// now. Dates are proleptic Gregorian with years -9999 to 9999; a step outside
// that range has no result. Local times that a daylight-saving change skips or
// repeats have no instant and are passed over. Nothing here reports an error:
// every impossible case answers none and the caller decides.
//
// Pure functions (the local-zone variants read the system time zone); safe
// from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/hints/repeat_rule.h"
#include "core/time/time.h"

namespace quillory {

// The rule's compact JSON text (the notes table's repeat column).
[[nodiscard]] std::string repeat_to_json(const Repeat& rule);
// A stored rule, or none when the text does not read as a Repeat or its
// `every` lies outside 1..99 or its `dayOfMonth` outside 1..31.
[[nodiscard]] std::optional<Repeat> repeat_from_json(std::string_view text);

// Monthly and yearly rules without a day of month take the due's local day
// (system offset at the due instant, UTC when that cannot be found).
[[nodiscard]] Repeat repeat_anchor_to_due(Repeat rule, Timestamp due);

// The date k periods after `date`.
[[nodiscard]] std::optional<std::chrono::sys_days> repeat_step(std::chrono::sys_days date, const Repeat& rule,
                                                               std::uint64_t k);

// The first occurrence strictly after `after`, at least one period after the
// due, in the given zone; none after 64 tries.
[[nodiscard]] std::optional<Timestamp> repeat_next_in_zone(Timestamp due, const Repeat& rule, Timestamp after,
                                                           const TimeZone& zone);
// The same in the system's local time zone (a ticked to-do).
[[nodiscard]] std::optional<Timestamp> repeat_next_due(Timestamp due, const Repeat& rule, Timestamp after);
// The same in a fixed offset; the answer is at that offset.
[[nodiscard]] std::optional<DateTime> repeat_next_after(const DateTime& due, const Repeat& rule, const DateTime& after,
                                                        std::chrono::seconds offset);

}  // namespace quillory
