// Note arguments: the content of a note to create (`NewNote`) and the changes
// to one note (`NotePatch`), the store's own input records
// (core/store/notes/note_inputs.h), as the page sends them.
//
// Both records skip keys they do not have, take every key as optional and
// read from an object or from an array of their values in key order (any
// number of trailing values may be left off). Missing keys read as: `html`
// empty, `hashtags` and `detectKind` false, everything else not given; null
// is refused for those three. `baseBodyStamp` keeps three states: missing (no
// base), null (the edited body had no stamp) or a Stamp. The readers check JSON kinds and
// integer ranges only; the store's note operations judge the content.
// Pure readers; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/store/notes/note_inputs.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, NewNote& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, NotePatch& out);

// `new` of note_create, pop_submit and note_create_vaulted.
[[nodiscard]] ArgResult<NewNote> ipc_arg_new_note(std::string_view command, const InvokePayload& payload);
// `patch` of note_update.
[[nodiscard]] ArgResult<NotePatch> ipc_arg_note_patch(std::string_view command, const InvokePayload& payload);

}  // namespace quillory
