// Note arguments: the content of a note to create (`NewNote`), the changes
// to one note (`NotePatch`), the store's own input records
// (core/notes/note_inputs.h), as the page sends them, and the one change
// note_bulk applies to every chosen note.
//
// NewNote and NotePatch skip keys they do not have, take every key as optional and
// read from an object or from an array of their values in key order (any
// number of trailing values may be left off). Missing keys read as: `html`
// empty, `hashtags` and `detectKind` false, everything else not given; null
// is refused for those three. `baseBodyStamp` keeps three states: missing (no
// base), null (the edited body had no stamp) or a Stamp. The readers check JSON kinds and
// integer ranges only; the store's note operations judge the content.
//
// The bulk change is read from note_bulk's argument `action` into the store's
// NoteBulkAction (core/notes/bulk/note_bulk_action.h). On the wire the union
// is called BulkAction, which is the name its messages use. A tagged union:
// the key `kind` names the variant ("pin", "color", "addTags", "move") and the
// variant's one field stands beside it ({"kind":"pin","pinned":true}); the
// array form gives the kind and then the field (["color", null]). Unlike
// other argument records a variant refuses every key beyond `kind` and its
// own field. Messages: "missing field `kind`", "invalid type: <found>,
// expected variant identifier" for a kind that is no string, "unknown variant
// `Pin`, expected one of `pin`, `color`, `addTags`, `move`", "unknown field
// `ids`, expected `pinned`", "invalid length 0, expected struct variant
// BulkAction::Pin with 1 element", and "invalid type: <found>, expected
// internally tagged enum BulkAction" for a value that is neither an object
// nor an array.
// Pure readers; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/notes/bulk/note_bulk_action.h"
#include "core/notes/note_inputs.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, NewNote& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, NotePatch& out);

[[nodiscard]] JsonResult<NoteBulkAction> bulk_action_read(const JsonView& v);
// The same in the form every argument is read through.
[[nodiscard]] JsonStatus json_read(const JsonView& v, NoteBulkAction& out);

// `new` of note_create, pop_submit and note_create_vaulted.
[[nodiscard]] ArgResult<NewNote> ipc_arg_new_note(std::string_view command, const InvokePayload& payload);
// `patch` of note_update.
[[nodiscard]] ArgResult<NotePatch> ipc_arg_note_patch(std::string_view command, const InvokePayload& payload);
// `action` of note_bulk.
[[nodiscard]] ArgResult<NoteBulkAction> ipc_arg_bulk_action(std::string_view command, const InvokePayload& payload);

}  // namespace quillory
