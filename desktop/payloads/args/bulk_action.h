// The page's form of the one change note_bulk applies to every chosen note,
// read from its argument `action` into the store's NoteBulkAction
// (core/store/bulk/note_bulk_action.h). On the wire the union is called
// BulkAction, which is the name its messages use.
//
// A tagged union: the key `kind` names the variant ("pin", "color",
// "addTags", "move") and the variant's one field stands beside it
// ({"kind":"pin","pinned":true}); the array form gives the kind and then the
// field (["color", null]). Unlike other argument records a variant refuses
// every key beyond `kind` and its own field. Messages: "missing field `kind`",
// "invalid type: <found>, expected variant identifier" for a kind that is no
// string, "unknown variant `Pin`, expected one of `pin`, `color`, `addTags`,
// `move`", "unknown field `ids`, expected `pinned`", "invalid length 0,
// expected struct variant BulkAction::Pin with 1 element", and "invalid type:
// <found>, expected internally tagged enum BulkAction" for a value that is
// neither an object nor an array. Pure reader; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/store/bulk/note_bulk_action.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

[[nodiscard]] JsonResult<NoteBulkAction> bulk_action_read(const JsonView& v);
// The same in the form every argument is read through.
[[nodiscard]] JsonStatus json_read(const JsonView& v, NoteBulkAction& out);

// `action` of note_bulk.
[[nodiscard]] ArgResult<NoteBulkAction> ipc_arg_bulk_action(std::string_view command, const InvokePayload& payload);

}  // namespace quillory
