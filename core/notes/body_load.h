// Loading the bodies of many notes. Each stored html is prepared again on the
// way out; a body that the current rules write differently (a dropped picture,
// a changed sanitiser) is rewritten in place and recorded as a body change,
// so what is handed out is always what is stored.
//
// Because it may write, it runs inside the caller's write transaction.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/body_record.h"

namespace quillory {

// Ids bound per statement.
inline constexpr std::size_t kBodiesLoadChunk = 250;

// The bodies of those notes that have a body row, by note id.
[[nodiscard]] Result<std::unordered_map<std::string, Body>> store_bodies_load(Connection& conn,
                                                                             std::string_view device_id,
                                                                             std::span<const std::string> note_ids);

}  // namespace quillory
