/*
 * Reads the editor's menu state and the table state nested in it from JSON. Each type has a field
 * table that is built once and reused by its json_read, and the argument reader at the end starts
 * from the payload and reaches both. The order of fields in a table fixes the array form and the
 * order of names listed in an unknown-key refusal.
 */
#include "desktop/payloads/args/editor_args.h"

#include "core/json/json_record.h"
#include "desktop/payloads/args/read_only_field.h"

namespace quillory {

namespace {

// Shared by both records, so an unknown key is refused at the outer level and inside `table`
// alike.
constexpr JsonRecordOptions kEditorRefuseUnknown{.deny_unknown = true};

// headerRow is optional and may be left out; the plain booleans must be present, so a missing
// canSplit is an error and does not read as false.
const JsonRecord<TableMenuState>& table_menu_record() {
  using T = TableMenuState;
  static const JsonRecord<T> record("TableMenuState",
                                    {
                                        json_field("canInsertRowAbove", &T::can_insert_row_above),
                                        json_field("canInsertRowBelow", &T::can_insert_row_below),
                                        json_field("canInsertColumnLeft", &T::can_insert_column_left),
                                        json_field("canInsertColumnRight", &T::can_insert_column_right),
                                        json_field("headerRow", &T::header_row),
                                        json_field("canMerge", &T::can_merge),
                                        json_field("canSplit", &T::can_split),
                                        json_field("canDeleteRow", &T::can_delete_row),
                                        json_field("canDeleteColumn", &T::can_delete_column),
                                    },
                                    kEditorRefuseUnknown);
  return record;
}

// Of the four fields `finish` alone is required; the others are optionals, and null or a missing
// key leaves them empty.
const JsonRecord<EditorMenuState>& editor_menu_record() {
  using S = EditorMenuState;
  static const JsonRecord<S> record("EditorMenuState",
                                    {
                                        json_field("finish", &S::finish),
                                        json_field("lineNumbers", &S::line_numbers),
                                        json_field("list", &S::list),
                                        read_only_field("table", &S::table),
                                    },
                                    kEditorRefuseUnknown);
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, TableMenuState& out) { return table_menu_record().read(v, out); }
JsonStatus json_read(const JsonView& v, EditorMenuState& out) { return editor_menu_record().read(v, out); }

// A state that is present but malformed is an error, not an empty optional.
ArgResult<std::optional<EditorMenuState>> ipc_arg_editor_menu_state(std::string_view command,
                                                                    const InvokePayload& payload) {
  return read_optional_arg<EditorMenuState>(command, "state", payload);
}

}  // namespace quillory
