#include "desktop/payloads/answers/data_model_records.h"

#include "core/detection/hints_json.h"

namespace quillory {

void json_write(JsonWriter& w, const TagWithCount& v) {
  w.begin_object().field("tag", v.tag).field("count", v.notes).end_object();
}

void json_write(JsonWriter& w, const StreamRow& v) {
  w.begin_object()
      .field("id", v.id)
      .field("createdAt", v.created_at)
      .field("pinned", v.pinned)
      .field("kind", v.kind)
      .field("color", v.color)
      .end_object();
}

void json_write(JsonWriter& w, const SearchHit& v) {
  w.begin_object()
      .field("noteId", v.note_id)
      .field("stackId", v.stack_id)
      .field("kind", v.kind)
      .field("createdAt", v.created_at)
      .field("snippet", v.snippet)
      .field("vaulted", v.vaulted)
      .field("label", v.label)
      .field("stackArchived", v.stack_archived)
      .end_object();
}

void json_write(JsonWriter& w, const Attachment& v) {
  w.begin_object()
      .field("hash", v.hash)
      .field("mime", v.mime)
      .field("bytes", v.bytes)
      .field("createdAt", v.created_at)
      .end_object();
}

void json_write(JsonWriter& w, const VaultKeyInfo& v) {
  w.begin_object()
      .field("keyId", v.key_id)
      .field("hasVault", v.has_vault)
      .field("own", v.own)
      .field("asks", v.asks)
      .end_object();
}

void json_write(JsonWriter& w, const Detection& v) {
  w.begin_object().field("kind", v.kind).field("hints", v.hints).end_object();
}

void json_write(JsonWriter& w, const CaptureDetection& v) {
  w.begin_object()
      .field("kind", v.kind)
      .field("suggestVault", v.suggestVault)
      .field("tags", v.tags)
      .end_object();
}

}  // namespace quillory
