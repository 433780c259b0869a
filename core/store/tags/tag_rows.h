// Reading tags and finding or creating them by name.
//
// Tag names are unique without regard to the case of ASCII letters (the
// column's NOCASE collation); every lookup by name matches the same way, so
// "work" finds "Work" while "étÉ" and "ÉTÉ" stay two names. A given name is
// trimmed of Unicode white space first; a name that is then empty is skipped.
// A new tag keeps the trimmed name with its capitals.
//
// The bodies run on the caller's connection (inside its write transaction
// where they write); store_tags_ensure is an entry with a transaction of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/tag_record.h"
#include "core/store/row.h"
#include "core/store/store.h"

namespace quillory {

// Note ids per statement when tags of many notes are read.
inline constexpr std::size_t kTagsForNotesChunk = 250;

// A row of "SELECT id, name, color, created_at ...", starting at column `first`.
[[nodiscard]] SqlResult<Tag> tag_from_row(const Row& row, int first = 0);

// `not_found` when no tag has the id.
[[nodiscard]] Result<Tag> tag_get(Connection& conn, std::string_view id);

// One tag per non-empty name, in the order of the names (a name given twice
// yields the same tag twice). New tags get `created_at`; nothing is stamped.
[[nodiscard]] Result<std::vector<Tag>> tags_ensure_by_name(Connection& conn, std::span<const std::string> names,
                                                           Timestamp created_at);
// The same in a write transaction of its own, created now.
[[nodiscard]] Result<std::vector<Tag>> store_tags_ensure(const Store& store, std::span<const std::string> names);

// Each note's tags in name order (ASCII case ignored); notes without tags are absent.
[[nodiscard]] Result<std::unordered_map<std::string, std::vector<Tag>>> tags_for_notes(
    Connection& conn, std::span<const std::string> note_ids);

namespace tags_detail {
// "?" placeholders joined by commas, one per value.
[[nodiscard]] std::string sql_placeholders(std::size_t n);
}  // namespace tags_detail

}  // namespace quillory
