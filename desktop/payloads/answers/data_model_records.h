// The data model as the page sees it: the rows of the stream and of search,
// the tag list with counts, stored pictures, a Vault key found on a drive and
// the outcome of detection.
//
// The store's own records (Note, Stack, Tag, Body, core/store/records/) keep
// their one writer each; the rows are the core's too (TagWithCount,
// core/store/ops/tag_reads.h; StreamRow, core/store/stream/stream_query.h;
// SearchHit, core/search/search.h; Attachment, core/attachments/). This
// header adds the page's own answer records and the writers of the core
// values that only the page receives. Every writer is a `json_write` found by
// argument-dependent lookup, so a record, a std::vector of records (a JSON
// array in list order) and a std::optional record (null when empty) all go
// through JsonWriter the same way, and `json_to_string(value)`
// (core/json/json_writer.h) is the whole answer text of a command that answers
// one record or a list of them.
// Keys are written in the answer's fixed order, every key on every
// record; an absent optional value is written as null. Writing never fails.
//
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <string>

#include "core/attachments/attachment_store.h"
#include "core/detection/capture.h"
#include "core/detection/detect.h"
#include "core/json/json_writer.h"
#include "core/search/search.h"
#include "core/store/ops/tag_reads.h"
#include "core/store/stream/stream_query.h"

namespace quillory {

// A Vault key found on a drive, waiting for the user's decision.
struct VaultKeyInfo {
  std::string key_id;
  bool has_vault = false;
  bool own = false;
  bool asks = false;
};

// {"tag":..,"count":..}, the count being the notes outside the Trash.
void json_write(JsonWriter& w, const TagWithCount& v);
void json_write(JsonWriter& w, const StreamRow& v);
void json_write(JsonWriter& w, const SearchHit& v);
// {"hash","mime","bytes","createdAt"}
void json_write(JsonWriter& w, const Attachment& v);
void json_write(JsonWriter& w, const VaultKeyInfo& v);
// {"kind","hints"}
void json_write(JsonWriter& w, const Detection& v);
// {"kind","suggestVault","tags"}
void json_write(JsonWriter& w, const CaptureDetection& v);

}  // namespace quillory
