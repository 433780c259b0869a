// What identifies one import chunk: its plain hash, over the chunk's normal
// form (core/text/chunk_normal_form.h), and the creation times of a file's
// chunks.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/chunk_normal_form.h"
#include "core/time/time.h"

namespace quillory {

// The lower-case hex SHA-256 of the text's normal form.
[[nodiscard]] std::string import_plain_chunk_hash(std::string_view text);

// One time per chunk of `count`, one second apart: the last chunk carries
// `base` (the first, with `newest_at_top`) and every other is older.
// The time of chunk `index` of `count`, as import_chunk_times gives it.
[[nodiscard]] Timestamp import_chunk_time(Timestamp base, std::size_t index, std::size_t count, bool newest_at_top);

[[nodiscard]] std::vector<Timestamp> import_chunk_times(Timestamp base, std::size_t count, bool newest_at_top);

}  // namespace quillory
