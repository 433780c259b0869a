// Editor menu state arguments: the page's answer to the back end's question
// about the editor's right-click menu (`EditorMenuState` with its
// `TableMenuState`, argument `state` of editor_menu_state).
//
// The page sends these records back whole, so both refuse keys they do not
// have; each reads from an object or from an array of exactly its values (4
// and 9), optional values standing as null. A missing or null argument is no
// state. Pure readers; any thread.
#pragma once

#include <optional>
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

[[nodiscard]] JsonStatus json_read(const JsonView& v, TableMenuState& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, EditorMenuState& out);

// `state` of editor_menu_state: a missing key or null gives none.
[[nodiscard]] ArgResult<std::optional<EditorMenuState>> ipc_arg_editor_menu_state(std::string_view command,
                                                                                  const InvokePayload& payload);

}  // namespace quillory
