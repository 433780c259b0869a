/*
 * Overwrites with zeros the parts of a SQLite database file that hold no live content: gaps and
 * free blocks in b-tree pages, and the pages of the free list. store_zero_free_space wraps the
 * pass in an immediate transaction, in which a Walk follows the trees and then the free list,
 * loading one page at a time into PageFile's single buffer. Reads and writes go straight to the
 * file, past SQLite's page cache, so the closing rollback only ends the lock and undoes no
 * zeroing. The first inconsistent page stops the pass; pages written before it stay zeroed.
 */
#include "core/store/free_space_scrub.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/store/query.h"

namespace quillory {

namespace {

// The page types of SQLite's file format, found in the first byte of a b-tree header; btree_page
// refuses any other value.
constexpr unsigned char kInteriorIndex = 2;
constexpr unsigned char kInteriorTable = 5;
constexpr unsigned char kLeafIndex = 10;
constexpr unsigned char kLeafTable = 13;
// Page 1 starts with the database header, so its b-tree header begins at byte 100 instead of 0.
constexpr std::size_t kFileHeaderBytes = 100;

// The file format stores numbers big-endian whatever the machine: bytes 1 and 2 give 258.
std::uint32_t be16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

SqliteError not_as_described(std::int64_t page) {
  return SqliteError::from_code(SQLITE_CORRUPT, "page " + std::to_string(page) + " is not what the file says it is");
}

// Zeroes [from, to); answers whether any byte was not zero already.
bool zero(unsigned char* from, unsigned char* to) {
  // The answer lets callers skip writing pages that are already zero, so a repeated pass writes
  // little.
  if (std::all_of(from, to, [](unsigned char c) { return c == 0; })) return false;
  std::fill(from, to, static_cast<unsigned char>(0));
  return true;
}

// The pages of the database file, through the file the connection opened
// (a file of its own would drop the connection's locks when closed).
class PageFile {
 public:
  PageFile(sqlite3_file* file, std::uint32_t page_size) : file_(file), page_size_(page_size), page_(page_size) {}

  // One buffer serves every page: each read overwrites it, so pointers into it are good only until
  // the next read.
  std::vector<unsigned char>& page() { return page_; }

  SqlStatus read(std::int64_t number) {
    ++counts_.pages_read;
    return checked(file_->pMethods->xRead(file_, page_.data(), static_cast<int>(page_size_), offset(number)));
  }
  SqlStatus write(std::int64_t number) {
    ++counts_.pages_written;
    return checked(file_->pMethods->xWrite(file_, page_.data(), static_cast<int>(page_size_), offset(number)));
  }
  SqlStatus sync() {
    // A pass that changed nothing needs no flush to disk.
    if (counts_.pages_written == 0) return {};
    return checked(file_->pMethods->xSync(file_, SQLITE_SYNC_NORMAL));
  }
  const FreeSpaceScrubbed& counts() const { return counts_; }

 private:
  // Pages are numbered from 1: with 4096-byte pages, page 3 starts at 8192.
  sqlite3_int64 offset(std::int64_t number) const { return (number - 1) * static_cast<sqlite3_int64>(page_size_); }
  static SqlStatus checked(int rc) {
    if (rc != SQLITE_OK) return sql_fail(SqliteError::from_code(rc, "the database file could not be read or written"));
    return {};
  }

  sqlite3_file* file_;
  std::uint32_t page_size_;
  std::vector<unsigned char> page_;
  FreeSpaceScrubbed counts_;
};

// One walk over the file's b-trees and its free list; each page once.
class Walk {
 public:
  Walk(PageFile& file, std::uint32_t usable, std::int64_t page_count)
      : file_(file), usable_(usable), page_count_(page_count), seen_(static_cast<std::size_t>(page_count) + 1) {}

  SqlStatus tree(std::int64_t root) {
    // An explicit stack instead of recursion, so a damaged file cannot exhaust the call stack.
    std::vector<std::int64_t> pending{root};
    while (!pending.empty()) {
      const std::int64_t number = pending.back();
      pending.pop_back();
      QUILLORY_TRY(claim(number));
      QUILLORY_TRY(file_.read(number));
      // A page that fails its checks is not written, even if part of the buffer was already
      // zeroed.
      QUILLORY_TRY_ASSIGN(const bool changed, btree_page(number, pending));
      if (changed) QUILLORY_TRY(file_.write(number));
    }
    return {};
  }

  // The trunk pages' unused tails and the leaf pages whole: none holds data.
  SqlStatus free_list(std::uint32_t first_trunk) {
    std::vector<std::int64_t> leaves;
    for (std::int64_t trunk = first_trunk; trunk != 0;) {
      QUILLORY_TRY(claim(trunk));
      QUILLORY_TRY(file_.read(trunk));
      unsigned char* p = file_.page().data();
      const std::int64_t next = be32(p);
      const std::uint32_t count = be32(p + 4);
      // The trunk holds two 4-byte numbers and then the leaf numbers, so 4096 usable bytes allow
      // at most 1022 leaves. With 3 leaves, zeroing starts at byte 20.
      if (count > (usable_ - 8) / 4) return sql_fail(not_as_described(trunk));
      for (std::uint32_t i = 0; i < count; ++i) leaves.push_back(be32(p + 8 + 4 * i));
      if (zero(p + 8 + 4 * count, p + usable_)) QUILLORY_TRY(file_.write(trunk));
      trunk = next;
    }
    // Leaves wait until the trunk chain is done because reading one would overwrite the trunk in
    // the shared buffer.
    for (const std::int64_t leaf : leaves) {
      QUILLORY_TRY(claim(leaf));
      QUILLORY_TRY(file_.read(leaf));
      unsigned char* p = file_.page().data();
      if (zero(p, p + usable_)) QUILLORY_TRY(file_.write(leaf));
    }
    return {};
  }

 private:
  // Called before each read of the walk. The range check keeps offsets inside the file, and
  // refusing a page seen before ends loops in a damaged chain or tree.
  SqlStatus claim(std::int64_t number) {
    if (number < 1 || number > page_count_ || seen_[static_cast<std::size_t>(number)]) {
      return sql_fail(not_as_described(number));
    }
    seen_[static_cast<std::size_t>(number)] = true;
    return {};
  }

  // Zeroes the page's unallocated middle and the bodies of its free blocks
  // (their 4-byte heads chain them); adds its children to `pending`.
  SqlResult<bool> btree_page(std::int64_t number, std::vector<std::int64_t>& pending) {
    unsigned char* p = file_.page().data();
    const std::size_t h = number == 1 ? kFileHeaderBytes : 0;
    const unsigned char type = p[h];
    if (type != kInteriorIndex && type != kInteriorTable && type != kLeafIndex && type != kLeafTable) {
      return sql_fail(not_as_described(number));
    }
    const bool interior = type == kInteriorIndex || type == kInteriorTable;
    const std::size_t cells_at = h + (interior ? 12 : 8);
    const std::size_t cells = be16(p + h + 3);
    // The format writes 65536 as 0, as it does not fit in two bytes.
    const std::size_t content = be16(p + h + 5) == 0 ? 65536 : be16(p + h + 5);
    // End of the cell pointer array. A leaf on page 1 with 3 cells gives 100 + 8 + 6 = 114, so
    // with content at 4000 the bytes 114 to 3999 are zeroed.
    const std::size_t middle = cells_at + 2 * cells;
    if (middle > content || content > usable_) return sql_fail(not_as_described(number));
    if (interior) {
      // The rightmost child stands in the header; the others are the first 4 bytes of each cell.
      // Their numbers are not checked here but by claim().
      pending.push_back(be32(p + h + 8));
      for (std::size_t i = 0; i < cells; ++i) {
        const std::size_t cell = be16(p + cells_at + 2 * i);
        if (cell < content || cell + 4 > usable_) return sql_fail(not_as_described(number));
        pending.push_back(be32(p + cell));
      }
    }
    bool changed = zero(p + middle, p + content);
    for (std::size_t block = be16(p + h + 1), after = content; block != 0; block = be16(p + block)) {
      // Blocks must lie in ascending order without overlap, which also guarantees that the loop
      // ends.
      if (block < after || block + 4 > usable_) return sql_fail(not_as_described(number));
      const std::size_t size = be16(p + block + 2);
      if (size < 4 || block + size > usable_) return sql_fail(not_as_described(number));
      // zero() stands first so that it runs for every block; after "changed ||" it would be
      // skipped once changed is true.
      changed = zero(p + block + 4, p + block + size) || changed;
      after = block + size;
    }
    return changed;
  }

  PageFile& file_;
  std::uint32_t usable_;
  std::int64_t page_count_;
  std::vector<bool> seen_;
};

// The file object still belongs to the connection and must not be closed here. It may come back
// null or without methods, which the caller checks.
SqlResult<sqlite3_file*> file_of(sqlite3* db, int op) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", op, &file) != SQLITE_OK) {
    return sql_fail(SqliteError::from_code(SQLITE_MISUSE, "the database file is not reachable"));
  }
  return file;
}

// Needs the write transaction already open, so that no other connection changes pages or the log
// during the walk.
SqlResult<FreeSpaceScrubbed> zero_in_transaction(Connection& conn) {
  sqlite3* db = conn.handle();
  QUILLORY_TRY_ASSIGN(sqlite3_file * journal, file_of(db, SQLITE_FCNTL_JOURNAL_POINTER));
  if (journal != nullptr && journal->pMethods != nullptr) {
    sqlite3_int64 size = 0;
    // A size that cannot be read is treated like a log with content.
    if (journal->pMethods->xFileSize(journal, &size) != SQLITE_OK || size != 0) {
      // Pages in the log are newer than the file's: zeroing the file's
      // copies would be undone when the log is carried in.
      return sql_fail(SqliteError::from_code(SQLITE_BUSY, "the write-ahead log is not empty"));
    }
  }
  QUILLORY_TRY_ASSIGN(sqlite3_file * main, file_of(db, SQLITE_FCNTL_FILE_POINTER));
  if (main == nullptr || main->pMethods == nullptr) {
    return sql_fail(SqliteError::from_code(SQLITE_MISUSE, "the database file is not open"));
  }
  QUILLORY_TRY_ASSIGN(const std::int64_t page_size, query_row(conn, "PRAGMA page_size", {}, rows::i64_0));
  QUILLORY_TRY_ASSIGN(const std::int64_t page_count, query_row(conn, "PRAGMA page_count", {}, rows::i64_0));
  QUILLORY_TRY_ASSIGN(auto roots,
                      query_rows(conn, "SELECT rootpage FROM sqlite_schema WHERE rootpage > 0", {}, rows::i64_0));
  // An empty database has no page 1 to read.
  if (page_count == 0) return FreeSpaceScrubbed{};

  PageFile file(main, static_cast<std::uint32_t>(page_size));
  QUILLORY_TRY(file.read(1));
  const unsigned char* header = file.page().data();
  // Byte 20 counts the bytes reserved at the end of each page, which are left alone: 4096 with 32
  // reserved gives 4064. Both values are copied out now because the walk reuses the buffer.
  const std::uint32_t usable = static_cast<std::uint32_t>(page_size) - header[20];
  const std::uint32_t first_trunk = be32(header + 32);

  Walk walk(file, usable, page_count);
  // The schema table's own tree is rooted at page 1 and has no row in sqlite_schema, so it is
  // walked separately.
  QUILLORY_TRY(walk.tree(1));
  for (const std::int64_t root : roots) QUILLORY_TRY(walk.tree(root));
  QUILLORY_TRY(walk.free_list(first_trunk));
  QUILLORY_TRY(file.sync());
  return file.counts();
}

}  // namespace

// The rollback and the release of cached pages run on failure too, since some pages may have been
// zeroed by then.
Result<FreeSpaceScrubbed> store_zero_free_space(Connection& conn) {
  QUILLORY_TRY(core_result(conn.begin_immediate()));
  auto zeroed = zero_in_transaction(conn);
  (void)conn.rollback();
  // Pages read before the pass may still hold the bytes it zeroed; none may
  // be written back.
  sqlite3_db_release_memory(conn.handle());
  if (!zeroed) return fail(core_error_from_sqlite(std::move(zeroed.error())));
  return *zeroed;
}

}  // namespace quillory
