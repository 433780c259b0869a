// The hints record: where in a note's plain text detection found links, e-mail
// addresses, phone numbers, colours, tracking numbers, addresses, paths,
// secret-like text, a code block, a table, a part number and a due date.
//
// Every position is a Span of byte offsets into the UTF-8 plain text, start
// inclusive, end exclusive. Its JSON form (hints_json.h) is what the notes
// table's `hints` column and the Note record carry.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/hints/repeat_rule.h"
#include "core/text/span.h"
#include "core/time/time.h"

namespace quillory {

enum class Carrier : std::uint8_t { ups, fedEx, usps };

struct TrackingHint {
  Carrier carrier = Carrier::ups;
  Span span;
  bool operator==(const TrackingHint&) const = default;
};

struct DueHint {
  Span span;
  Timestamp at{};
  std::optional<Repeat> repeat;
  bool operator==(const DueHint&) const = default;
};

struct Hints {
  std::vector<TrackingHint> tracking;
  std::vector<Span> emails;
  std::vector<Span> addresses;
  std::vector<Span> paths;
  std::optional<Span> codeBlock;
  std::optional<Span> table;
  std::vector<Span> secretLike;
  std::vector<Span> urls;
  std::vector<Span> phones;
  std::vector<Span> colors;
  std::optional<Span> part;
  std::optional<DueHint> due;
  bool operator==(const Hints&) const = default;
};

}  // namespace quillory
