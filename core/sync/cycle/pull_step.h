// How a step of the pull ends early: a drive answer that stops the pass (a
// drive failure, a file that needs a newer program), or a store failure
// that fails it. Helpers to make each; QUILLORY_TRY (core/errors/try.h) leaves
// a step with the error of a drive call or a store call alike, since a
// PullStop is built from either. Header only; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <variant>

#include "core/errors/errors.h"
#include "core/sync/drive/cloud_drive.h"

namespace quillory {

// A pull fetches note files and pictures while it has fetched at most this many bytes.
inline constexpr std::uint64_t kPullByteBudget = 67'108'863;

using PullStop = std::variant<DriveError, CoreError>;
template <class T>
using PullStepResult = std::expected<T, PullStop>;
using PullStepStatus = PullStepResult<void>;

[[nodiscard]] inline std::unexpected<PullStop> pull_stop(DriveError error) {
  return std::unexpected<PullStop>(std::move(error));
}
[[nodiscard]] inline std::unexpected<PullStop> pull_fail(CoreError error) {
  return std::unexpected<PullStop>(std::move(error));
}

// A sync file that did not parse: one that needs a newer program stops the
// pull as TooNew; anything else is the caller's to pass over (none here).
[[nodiscard]] inline std::optional<DriveError> pull_stop_if_too_new(const CoreError& parse_error) {
  if (parse_error.code() == ErrorCode::sync_too_new) return DriveError::too_new();
  return std::nullopt;
}

}  // namespace quillory
