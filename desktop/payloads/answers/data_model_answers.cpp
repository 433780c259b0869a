/*
 * Wraps data-model records in the page's answer objects. Each writer opens an object, adds its
 * keys in call order and closes it, so moving a call changes the text. Nested notes, rows and
 * stacks keep the form they have when written alone.
 */
#include "desktop/payloads/answers/data_model_answers.h"

#include <type_traits>

namespace quillory {

void json_write(JsonWriter& w, const StackWithCount& v) {
  w.begin_object().field("stack", v.stack).field("count", v.notes).end_object();
}

void json_write(JsonWriter& w, const StreamIndex& v) {
  w.begin_object()
      .field("rows", v.rows)
      .field("filteredCount", v.filtered_count)
      .field("stackCount", v.stack_count)
      .end_object();
}

void json_write(JsonWriter& w, const SmartStackIndex& v) {
  w.begin_object()
      .field("rows", v.rows)
      .field("stackCount", v.stack_count)
      .field("filteredCount", v.filtered_count)
      .field("filters", v.filters)
      .end_object();
}

void json_write(JsonWriter& w, const RemovedNotes& v) {
  w.begin_object().field("rows", v.notes).field("total", v.total).end_object();
}

void json_write(JsonWriter& w, const SearchResult& v) {
  w.begin_object().field("hits", v.hits).field("unknownTags", v.unknown_tags).end_object();
}

// The object is opened and closed outside the visit, so the branches add only their own keys to
// it.
void json_write(JsonWriter& w, const StoreStatus& v) {
  w.begin_object();
  std::visit(
      [&w](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        // An open store has nothing to report beyond its tag. The other branch takes any further
        // alternative, which would need code, message and path to compile and would be reported as
        // failed.
        if constexpr (std::is_same_v<Form, StoreOpen>) {
          w.field("state", "open");
        } else {
          w.field("state", "failed")
              .field("code", form.code)
              .field("message", form.message)
              .field("path", form.path);
        }
      },
      v);
  w.end_object();
}

void json_write(JsonWriter& w, const UnvaultResult& v) {
  w.begin_object().field("note", v.note).field("picturesDropped", v.pictures_dropped).end_object();
}

// The note is written whatever the flag says, since the flag concerns only the backup.
void json_write(JsonWriter& w, const SealResult& v) {
  w.begin_object().field("note", v.note).field("backupNotRefreshed", v.backup_not_refreshed).end_object();
}

void json_write(JsonWriter& w, const SealBatchResult& v) {
  w.begin_object().field("count", v.count).field("backupNotRefreshed", v.backup_not_refreshed).end_object();
}

}  // namespace quillory
