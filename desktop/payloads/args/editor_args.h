// Editor menu state and selection arguments: the page's answers to the back
// end's questions about the editor's right-click menu (`EditorMenuState` with
// its `TableMenuState`, argument `state` of editor_menu_state) and about the
// user's marked selection (`MarkedSelection`, argument `selection` of
// claude_selection).
//
// The page sends these records back whole, so all three refuse keys they do
// not have; each reads from an object or from an array of exactly its values
// (4, 9 and 2), optional values standing as null. A missing or null argument
// is no state / no selection. Pure readers; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_view.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

// What the table at the menu's place allows.
struct TableMenuState {
  bool can_insert_row_above = false;
  bool can_insert_row_below = false;
  bool can_insert_column_left = false;
  bool can_insert_column_right = false;
  std::optional<bool> header_row;  // true: the first row is a header row
  bool can_merge = false;
  bool can_split = false;
  bool can_delete_row = false;
  bool can_delete_column = false;

  bool operator==(const TableMenuState&) const = default;
};

// The editor's state where the right-click menu opened.
struct EditorMenuState {
  bool finish = false;               // offer "Done editing"
  std::optional<bool> line_numbers;  // none: no line-number item
  std::optional<ListKind> list;      // the kind of list there, if any
  std::optional<TableMenuState> table;

  bool operator==(const EditorMenuState&) const = default;
};

// A selection in a note: the note's body with the selection's start marked by
// U+FDD0 and its end by U+FDD1. Neither text is looked into here.
struct MarkedSelection {
  std::string note_id;
  std::string html;

  bool operator==(const MarkedSelection&) const = default;
};

[[nodiscard]] JsonStatus json_read(const JsonView& v, TableMenuState& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, EditorMenuState& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, MarkedSelection& out);

// `state` of editor_menu_state: a missing key or null gives none.
[[nodiscard]] ArgResult<std::optional<EditorMenuState>> ipc_arg_editor_menu_state(std::string_view command,
                                                                                  const InvokePayload& payload);
// `selection` of claude_selection: a missing key or null gives none.
[[nodiscard]] ArgResult<std::optional<MarkedSelection>> ipc_arg_marked_selection(std::string_view command,
                                                                                 const InvokePayload& payload);

}  // namespace quillory
