// What applying one pulled version of a note came to.
#pragma once

#include <optional>
#include <variant>

#include "core/time/time.h"

namespace quillory {

namespace apply_outcome {
// Nothing more to do: the version was written, the note deleted, or nothing needed writing.
struct Done {
  bool operator==(const Done&) const = default;
};
// The version's content was written and the local plain body gave way to a sealed or withdrawn one.
struct PlainRemoved {
  bool operator==(const PlainRemoved&) const = default;
};
// A body to be written is over the body size bound; nothing was written.
struct TooLarge {
  bool operator==(const TooLarge&) const = default;
};
// The merged version's stack is not here and the note has unpushed changes; nothing was written.
struct LocalKept {
  bool operator==(const LocalKept&) const = default;
};
// The version was set aside for the user: `plain` is the local plain body's
// stamp, `sealed` that of the sealed or withdrawn body holding it back.
struct Held {
  Stamp plain;
  std::optional<Stamp> sealed;
  bool operator==(const Held&) const = default;
};
}  // namespace apply_outcome

using ApplyOutcome = std::variant<apply_outcome::Done, apply_outcome::PlainRemoved, apply_outcome::TooLarge,
                                  apply_outcome::LocalKept, apply_outcome::Held>;

}  // namespace quillory
