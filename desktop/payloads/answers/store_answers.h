// The answers of the store commands: whether the store is open (the answer of
// store_status and store_retry).
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. `StoreStatus` is tagged by its first key `state`.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/json/json_writer.h"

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

void json_write(JsonWriter& w, const StoreStatus& v);

}  // namespace quillory
