// Overwrites with zeros every byte of the database file that holds no live
// data: the unallocated middle of each b-tree page, the bodies of the free
// blocks inside pages, and the free pages.
//
// secure_delete zeroes a row's bytes where the row lay when it goes, but
// when SQLite rebuilds a page (a split or a merge with a neighbour) it writes
// the page's cells anew and leaves the old bytes of the cells it moved in the
// page's unallocated middle; an earlier version of a row can sit there long
// after the row was replaced or deleted. Those bytes are the only place
// removed text can stay once the write-ahead log has been emptied into the
// file, so zeroing them leaves no removed text in the file.
//
// The pass reads each b-tree page and each free page once, one page in
// memory at a time, and writes only the pages that held such bytes. It runs
// on the caller's locked connection, outside any transaction and with the
// write-ahead log empty (just after a TRUNCATE checkpoint); it takes the
// write lock for its duration, so no writer can add to the log meanwhile,
// and writes straight into the database file, changing no byte that SQLite
// reads. The connection's page cache is dropped afterwards, so no page read
// before the pass is written back.
#pragma once

#include <cstdint>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

struct FreeSpaceScrubbed {
  std::int64_t pages_read = 0;
  std::int64_t pages_written = 0;
};

// `busy` when the write-ahead log is not empty or the write lock cannot be
// had; `db` when a page is not what the file's own structure says it is (the
// file is left as it was from that page on).
[[nodiscard]] Result<FreeSpaceScrubbed> store_zero_free_space(Connection& conn);

}  // namespace quillory
