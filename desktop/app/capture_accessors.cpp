/*
 * Answers two capture questions, each within a single store read, so the lookups of one answer go
 * through the same store access.
 */
#include "desktop/app/capture_accessors.h"

#include "core/link_titles/link_titles.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stream/stream_query.h"
#include "desktop/app/current_stack.h"

namespace quillory::desktop {

Answer<std::optional<PaperColor>> state_capture_neighbor_color(AppState& app,
                                                               const std::optional<std::string>& stack_id) {
  return app_read(app, [&](const Store& s) -> Result<std::optional<PaperColor>> {
    std::string id;
    if (stack_id) {
      id = *stack_id;
    } else {
      QUILLORY_TRY_ASSIGN(auto current, current_stack_resolve(s));
      // Having no stack at all is a success without a colour, whereas a failed lookup of a stack
      // is passed on as an error.
      if (!current) return std::optional<PaperColor>{};
      id = current->id;
    }
    QUILLORY_TRY_ASSIGN(auto stack, store_stack_get(s, id));
    const StreamSort own = stack.filters.sort;
    const StreamSort order = own == StreamSort::touched || own == StreamSort::manual ? own : StreamSort::newest;
    QUILLORY_TRY_ASSIGN(auto index, stream_index_query(s, StreamQuery{id, StreamFilter::all, order, std::nullopt}));
    for (const auto& row : index.rows) {
      // Rows without an id are passed over as well as pinned ones. With rows pinned, no id, blue,
      // the answer is blue.
      if (!row.id.empty() && !row.pinned) return row.color;
    }
    return std::optional<PaperColor>{};
  });
}

Answer<void> state_link_title_target_check(AppState& app, const std::string& note_id, const std::string& url) {
  return app_read(app, [&](const Store& s) -> Status {
    // A failed lookup returns its own error; a target that differs from `url` becomes not_found.
    QUILLORY_TRY_ASSIGN(auto target, link_title_fetch_target(s, note_id));
    if (target != url) return fail(CoreError::not_found());
    return {};
  });
}

}  // namespace quillory::desktop
