// The data-model records that several command families answer with: the
// rows of the stream (the stream and the smart stacks), stored pictures, and
// the outcome of detection (capture and import). This is the one shared file
// of the answer writers; a record answered by one family lives in that
// family's file (note_answers.h, search_answers.h ...).
//
// The store's own records (Note, Stack, Tag, Body, core/store/records/) keep
// their one writer each; the rows are the core's too (StreamRow,
// core/store/stream/stream_query.h; Attachment, core/attachments/). Every
// writer is a `json_write` found by argument-dependent lookup, so a record, a
// std::vector of records (a JSON array in list order) and a std::optional
// record (null when empty) all go through JsonWriter the same way, and
// `json_to_string(value)` (core/json/json_writer.h) is the whole answer text of
// a command that answers one record or a list of them.
// Keys are written in the answer's fixed order, every key on every
// record; an absent optional value is written as null. Writing never fails.
//
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/attachments/attachment_store.h"
#include "core/detection/detect.h"
#include "core/json/json_writer.h"
#include "core/store/stream/stream_query.h"

namespace quillory {

void json_write(JsonWriter& w, const StreamRow& v);
// {"hash","mime","bytes","createdAt"}
void json_write(JsonWriter& w, const Attachment& v);
// {"kind","hints"}
void json_write(JsonWriter& w, const Detection& v);

}  // namespace quillory
