// Creating a note: the one way a note enters the store. Checks the stack,
// prepares the body, lets detection choose the kind unless the caller did,
// writes the note row, the body, the tags of its #hashtags on request and a
// whole-note change-log row, stores the Claude-visible text and answers the
// note as stored.
//
// A body: it runs inside the caller's write transaction, so a failure at any
// step leaves nothing once the caller rolls back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/detection/detect_options.h"
#include "core/notes/note_inputs.h"
#include "core/notes/prepared_body.h"
#include "core/store/records/note_record.h"
#include "core/store/records/tag_record.h"
#include "core/time/time.h"

namespace quillory {

// Turns tag names into tags inside the transaction; `created_at` is the
// creation time of any tag it has to make.
using TagResolver =
    std::function<Result<std::vector<Tag>>(Connection& conn, std::span<const std::string> names, Timestamp created_at)>;

// The resolver of every ordinary caller: find by name (ASCII case ignored) or make.
[[nodiscard]] TagResolver tag_resolver_ensure_by_name();

// A new note made ready for its rows without the store, so that a caller
// writing many can do it before taking the write lock: its id, its body
// prepared (with the Claude-visible text), its kind detected and, when asked
// for, the names of its #hashtags.
struct FinishedNote {
  std::string id;
  PreparedBody body;
  Kind kind = Kind::note;
  KindSource kind_source = KindSource::detected;
  std::optional<PaperColor> color;
  std::optional<Timestamp> created_at;  // none: the stamp of its writing
  std::optional<Timestamp> due_at;
  std::string hints_json;
  std::vector<std::string> hashtags;
};

// `switches`: the stored detection settings' kind switches; `now` the local
// time detection judges dates by.
[[nodiscard]] Result<FinishedNote> note_finish(const NewNote& note, PreparedBody body, const KindSwitches& switches,
                                               const DateTime& now);

// The rows of a finished note in `stack_id`, its tags aside: the note row
// (under the pending mark `import_mark`, when given), the body, a whole-note
// change-log row and the Claude-visible text. Answers the note's stamp. The
// stack is not looked up: the caller answers for it.
[[nodiscard]] Result<Timestamp> note_finished_insert(Connection& conn, std::string_view device_id,
                                                     std::string_view stack_id, const FinishedNote& note,
                                                     std::optional<std::int64_t> import_mark = std::nullopt);

// `invalid_input` "a note needs a body" for a body that is only white space
// (nothing written, the clock untouched); `not_found` for an unknown stack;
// `body_too_large` from preparing the body.
[[nodiscard]] Result<Note> store_note_insert(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                             const NewNote& note, const TagResolver& resolve_tags);

}  // namespace quillory
