// Reading stacks: the list (active only or all), the list with live-note
// counts, one stack, and the decoding of a row into a Stack.
//
// A row decodes strictly where a wrong value means a damaged database (colour,
// view and sync words, times, sort, claude) and leniently where the value is a
// preference (filters read with defaults; a theme id that breaks the id rule
// reads as the application theme, and the retired ids read as their
// successors). The bodies run on the caller's connection under the store's
// connection lock; the Store overloads are plain store reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/stack_record.h"
#include "core/store/row.h"
#include "core/store/store.h"

namespace quillory {

// The 12 columns every stack read selects, in stack_from_row's order.
inline constexpr std::string_view kStackColumns =
    "id, name, color, sort, theme, view, sync, filters, archived_at, created_at, modified_at, claude";

struct StackWithCount {
  Stack stack;
  std::uint32_t notes = 0;  // neither trashed nor archived
};

[[nodiscard]] SqlResult<Stack> stack_from_row(const Row& row);

// A stored theme as a stack shows it: core ids as they are, "liquidglass" as
// "glassy", "polaroid" as "snapshot", an id that breaks the id rule as none.
[[nodiscard]] std::optional<std::string> stack_theme_normalize(std::optional<std::string> theme);

// Stacks in tab order (sort, then id).
[[nodiscard]] Result<std::vector<Stack>> store_stack_list(Connection& conn, bool include_archived);
[[nodiscard]] Result<std::vector<Stack>> store_stack_list(const Store& store, bool include_archived);
[[nodiscard]] Result<std::vector<StackWithCount>> stacks_list_with_counts(Connection& conn, bool include_archived);
[[nodiscard]] Result<std::vector<StackWithCount>> stacks_list_with_counts(const Store& store, bool include_archived);
// `not_found` when no stack has the id.
// Whether a stack row with this id exists (archived or not).
[[nodiscard]] Result<bool> store_stack_exists(Connection& conn, std::string_view id);

// The stack's sync choice; none when there is no such stack.
[[nodiscard]] Result<std::optional<StackSync>> store_stack_sync(Connection& conn, std::string_view id);

[[nodiscard]] Result<Stack> store_stack_get(Connection& conn, std::string_view id);
[[nodiscard]] Result<Stack> store_stack_get(const Store& store, std::string_view id);

}  // namespace quillory
