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
      auto current = current_stack_resolve(s);
      if (!current) return fail(std::move(current.error()));
      if (!*current) return std::optional<PaperColor>{};
      id = (*current)->id;
    }
    auto stack = store_stack_get(s, id);
    if (!stack) return fail(std::move(stack.error()));
    const StreamSort own = stack->filters.sort;
    const StreamSort order = own == StreamSort::touched || own == StreamSort::manual ? own : StreamSort::newest;
    auto index = stream_index_query(s, StreamQuery{id, StreamFilter::all, order, std::nullopt});
    if (!index) return fail(std::move(index.error()));
    for (const auto& row : index->rows) {
      if (!row.id.empty() && !row.pinned) return row.color;
    }
    return std::optional<PaperColor>{};
  });
}

Answer<void> state_link_title_target_check(AppState& app, const std::string& note_id, const std::string& url) {
  return app_read(app, [&](const Store& s) -> Status {
    auto target = link_title_fetch_target(s, note_id);
    if (!target) return fail(std::move(target.error()));
    if (*target != url) return fail(CoreError::not_found());
    return {};
  });
}

}  // namespace quillory::desktop
