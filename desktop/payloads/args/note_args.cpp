#include "desktop/payloads/args/note_args.h"

#include "core/detection/repeat_json.h"
#include "core/json/json_record.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

namespace {

const JsonRecord<NewNote>& new_note_record() {
  static const JsonRecord<NewNote> record("NewNote", {
                                                         json_field("html", &NewNote::html).defaulted(),
                                                         json_field("color", &NewNote::color).defaulted(),
                                                         json_field("kind", &NewNote::kind).defaulted(),
                                                         json_field("dueAt", &NewNote::due_at).defaulted(),
                                                         json_field("createdAt", &NewNote::created_at).defaulted(),
                                                         json_field("hashtags", &NewNote::hashtags).defaulted(),
                                                     });
  return record;
}

const JsonRecord<NotePatch>& note_patch_record() {
  static const JsonRecord<NotePatch> record(
      "NotePatch", {
                       json_field("html", &NotePatch::html).defaulted(),
                       json_field("color", &NotePatch::color).defaulted(),
                       json_field("dueAt", &NotePatch::due_at).defaulted(),
                       json_field("repeat", &NotePatch::repeat).defaulted(),
                       json_field("kind", &NotePatch::kind).defaulted(),
                       json_field("detectKind", &NotePatch::detect_kind).defaulted(),
                       json_field("checked", &NotePatch::checked).defaulted(),
                       // Null is a given base (one that matches only a body without a
                       // stamp), kept apart from a missing key.
                       json_field("baseBodyStamp", &NotePatch::base_body_stamp).defaulted(),
                   });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, NewNote& out) { return new_note_record().read(v, out); }
JsonStatus json_read(const JsonView& v, NotePatch& out) { return note_patch_record().read(v, out); }

ArgResult<NewNote> ipc_arg_new_note(std::string_view command, const InvokePayload& payload) {
  return read_arg<NewNote>(command, "new", payload);
}

ArgResult<NotePatch> ipc_arg_note_patch(std::string_view command, const InvokePayload& payload) {
  return read_arg<NotePatch>(command, "patch", payload);
}

}  // namespace quillory
