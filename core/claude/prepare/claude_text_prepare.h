// Bringing stored Claude-visible texts up to date in the background: every
// body whose text is missing or was made under another mask version is
// rendered again, a bounded batch at a time.
//
// A batch reads its rows under the connection lock, computes the texts with
// no lock held, and stores them in one write transaction only where the body
// and the note's kind are still as read; a body that changed meanwhile keeps
// its newer state and waits for a later batch. Blocking-pool threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/notes/claude_text_rows.h"
#include "core/store/store.h"

namespace quillory {

// At most this many bodies, and about this many bytes of HTML and plain text,
// per batch.
inline constexpr std::int64_t kClaudePrepareRows = 200;
inline constexpr std::size_t kClaudePrepareBytes = 2097152;

struct ClaudeTextPrepared {
  ClaudeTextPendingRow row;
  std::string text;
};

// The pending rows of one batch; the caller holds the connection lock.
[[nodiscard]] Result<std::vector<ClaudeTextPendingRow>> claude_text_prepare_pending(Connection& conn);
// Stores the computed texts, all or none; answers the bodies changed.
[[nodiscard]] Result<std::uint32_t> claude_text_store_if_unchanged(const Store& store,
                                                                   const std::vector<ClaudeTextPrepared>& rows);
// One background step; answers the bodies brought up to date (0: none left,
// or every one changed meanwhile).
[[nodiscard]] Result<std::uint32_t> claude_text_prepare_batch(const Store& store);

}  // namespace quillory
