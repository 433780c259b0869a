// Accessors with logic of their own for capture and link titles.
//
// capture_neighbor_color: the paper colour of the first unpinned note of a
// stack's stream (the given stack, or the current stack), listed with filter
// all in the stack's own order when it is touched or manual and newest first
// otherwise; none for an empty stream, a stream of pinned notes or no stack.
// link_title_target_check: succeeds while the note's link to title is still
// exactly `url`; `not_found` otherwise, so a stale title is never stored.
// Both are read accessors (AppState's store slot, `no_store` when closed).
#pragma once

#include <optional>
#include <string>

#include "core/json/store_enums.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

[[nodiscard]] Answer<std::optional<PaperColor>> state_capture_neighbor_color(
    AppState& app, const std::optional<std::string>& stack_id);

[[nodiscard]] Answer<void> state_link_title_target_check(AppState& app, const std::string& note_id,
                                                         const std::string& url);

}  // namespace quillory::desktop
