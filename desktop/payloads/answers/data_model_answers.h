// The answers that wrap data-model records with further keys: the stack list
// with counts, a page of the stream, of a smart stack and of the removed
// notes, search results, the store's open state, and the results of sealing
// and unsealing. The listings are the core's records (StackWithCount,
// StreamIndex, SmartStackIndex, RemovedNotes, SearchResult); the page's
// answer form of each is written here.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. `StoreStatus` is tagged by its first key `state`.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json_writer.h"
#include "core/search/search.h"
#include "core/smart_stacks/smart_stack_index.h"
#include "core/store/records/note_record.h"
#include "core/store/records/stack_record.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stream/note_removal.h"
#include "core/store/stream/stream_query.h"
#include "desktop/payloads/answers/data_model_records.h"

namespace quillory {

// Whether the store is open: {"state":"open"} or
// {"state":"failed","code":..,"message":..,"path":..}.
struct StoreOpen {};
struct StoreFailed {
  std::string code;
  std::string message;
  std::optional<std::string> path;
};
using StoreStatus = std::variant<StoreOpen, StoreFailed>;

struct UnvaultResult {
  Note note;
  std::uint32_t pictures_dropped = 0;
};

// A seal of one note; `backup_not_refreshed` when today's backup could not be
// replaced afterwards (the seal stands).
struct SealResult {
  Note note;
  bool backup_not_refreshed = false;
};

struct SealBatchResult {
  std::uint32_t count = 0;
  bool backup_not_refreshed = false;
};

// A row of the stack list: {"stack":..,"count":..}, the count being the
// stack's live notes.
void json_write(JsonWriter& w, const StackWithCount& v);
void json_write(JsonWriter& w, const StreamIndex& v);
// Both counts carry the number of rows, in another order than the stream's,
// and the filters follow.
void json_write(JsonWriter& w, const SmartStackIndex& v);
// {"rows":..,"total":..}; `total` counts the whole list even when the rows
// were cut short by the caller's limit.
void json_write(JsonWriter& w, const RemovedNotes& v);
void json_write(JsonWriter& w, const SearchResult& v);
void json_write(JsonWriter& w, const StoreStatus& v);
void json_write(JsonWriter& w, const UnvaultResult& v);
void json_write(JsonWriter& w, const SealResult& v);
void json_write(JsonWriter& w, const SealBatchResult& v);

}  // namespace quillory
