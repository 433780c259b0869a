// The text of one import chunk and what identifies it: the normal form a
// chunk is compared and hashed in, its plain hash, and the creation times of
// a file's chunks.
//
// Normal form: every line (lines end at LF) loses its trailing white space,
// the lines are joined with one LF, and the whole loses its leading and
// trailing white space (Unicode White_Space throughout). Indentation of inner
// lines and empty lines between text stay. Idempotent.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/time.h"

namespace quillory {

[[nodiscard]] std::string chunk_normal_form(std::string_view text);

// The lower-case hex SHA-256 of the text's normal form.
[[nodiscard]] std::string import_plain_chunk_hash(std::string_view text);

// One time per chunk of `count`, one second apart: the last chunk carries
// `base` (the first, with `newest_at_top`) and every other is older.
// The time of chunk `index` of `count`, as import_chunk_times gives it.
[[nodiscard]] Timestamp import_chunk_time(Timestamp base, std::size_t index, std::size_t count, bool newest_at_top);

[[nodiscard]] std::vector<Timestamp> import_chunk_times(Timestamp base, std::size_t count, bool newest_at_top);

}  // namespace quillory
