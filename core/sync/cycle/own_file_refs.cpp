// Reads of this device's own note file records.
#include "core/sync/cycle/own_file_refs.h"

#include <algorithm>
#include <limits>

#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/store/sync_note_index_terms.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

namespace {

// Each read below repeats an index's term from the schema exactly, so that it
// visits only the records it names instead of the stack's whole table.
constexpr std::string_view kFlagged =
    "SELECT note_id, file_ref FROM sync_note WHERE stack_id = ?1 AND file_ref IS NOT NULL AND "
    QUILLORY_OWN_FILE_FLAG_TERM;

// SQLite integers are signed, so a floor above the signed maximum is lowered to it. A plain cast
// would turn 2^63 into a negative number, and "seq > ?2" would then match every record.
std::int64_t floor_param(std::uint64_t floor) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(floor, kMax));
}

// Expects the note id and file_ref as the first two columns and, optionally, a flag as the third.
// A record whose file_ref cannot be read or parsed is passed over, while a failing query fails the
// whole read.
Result<std::vector<OwnFileRow>> read_rows(const Store& store, const std::string& sql, Params params) {
  auto rows = store_read(store, [&](Connection& c) -> Result<std::vector<OwnFileRow>> {
    std::vector<OwnFileRow> out;
    QUILLORY_TRY(kept_each(c, sql, params, [&out](const Row& r) -> SqlStatus {
      QUILLORY_TRY_ASSIGN(auto id, r.text(0));
      QUILLORY_TRY_ASSIGN(auto text, r.lenient_text(1));
      if (!text) return {};
      auto entry = own_file_entry_from_row(id, *text);
      if (!entry) return {};
      bool local = false;
      // Queries with only two columns leave the flag false. In the tidy query it tells whether the
      // note is in this stack now.
      if (r.column_count() > 2) local = r.peek_integer(2).value_or(0) != 0;
      out.push_back(OwnFileRow{std::move(entry->first), std::move(entry->second), local});
      return {};
    }));
    return out;
  });
  if (!rows) return rows;
  // Sorting here makes the order independent of the index the query happened to use.
  std::ranges::sort(*rows, {}, &OwnFileRow::note_id);
  return rows;
}

}  // namespace

Result<std::vector<OwnFileRow>> sync_own_files_gone(const Store& store, std::string_view stack_id) {
  auto rows = read_rows(store, std::string(kFlagged), {stack_id});
  if (!rows) return rows;
  // The flag term only narrows the read; the parsed record decides whether the file is gone.
  std::erase_if(*rows, [](const OwnFileRow& r) { return !r.file.gone; });
  return rows;
}

Result<std::vector<OwnFileRow>> sync_own_files_above(const Store& store, std::string_view stack_id,
                                                     std::uint64_t floor) {
  auto rows = read_rows(store,
                        "SELECT note_id, file_ref FROM sync_note WHERE stack_id = ?1 AND file_ref IS NOT NULL AND "
                        QUILLORY_OWN_FILE_SEQ_TERM " > ?2",
                        {stack_id, floor_param(floor)});
  if (!rows) return rows;
  // Repeats the test with the unsigned floor, which the query may have seen only in its lowered
  // form. A record exactly at the floor is left out.
  std::erase_if(*rows, [floor](const OwnFileRow& r) { return r.file.seq <= floor; });
  return rows;
}

// A flagged record that is also named away comes from both halves of the query with the same three
// values, so UNION returns it once.
Result<std::vector<OwnFileRow>> sync_own_files_tidy_candidates(const Store& store, std::string_view stack_id,
                                                               std::uint64_t floor) {
  // The flagged records, whatever their seq, and the records named away
  // from the stack (their note is elsewhere or gone) up to the floor; a name
  // whose note is back in the stack is passed over.
  auto rows = read_rows(
      store,
      "SELECT note_id, file_ref, EXISTS (SELECT 1 FROM notes n WHERE n.id = sync_note.note_id AND n.stack_id = ?1) "
      "FROM sync_note WHERE stack_id = ?1 AND file_ref IS NOT NULL AND " QUILLORY_OWN_FILE_FLAG_TERM
      " UNION SELECT sn.note_id, sn.file_ref, 0 FROM sync_note_away a CROSS JOIN sync_note sn ON sn.stack_id = "
      "a.stack_id AND sn.note_id = a.note_id WHERE a.stack_id = ?1 AND sn.file_ref IS NOT NULL AND "
      QUILLORY_OWN_FILE_SEQ_TERM " <= ?2 AND NOT EXISTS (SELECT 1 FROM notes n WHERE n.id = sn.note_id AND "
      "n.stack_id = ?1)",
      {stack_id, floor_param(floor)});
  if (!rows) return rows;
  // The flagged half has no bound on seq in the SQL. With a floor of 10, a flagged record at 12 is
  // read and dropped here.
  std::erase_if(*rows, [floor](const OwnFileRow& r) { return r.file.seq > floor; });
  return rows;
}

// Returns the ids whose own file is recorded here, is not plain and carries no old key. A record
// without a file is left out, and one failed lookup fails the whole list.
Result<std::set<std::string>> sync_note_file_ref_list(const Store& store, std::span<const NoteFile> records,
                                                      std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<std::set<std::string>> {
    std::set<std::string> clean;
    for (const auto& record : records) {
      QUILLORY_TRY_ASSIGN(auto file, sync_note_file_ref_get(c, stack_id, record.id));
      if (file && !file->plain && !file->old_key) clean.insert(record.id);
    }
    return clean;
  });
}

}  // namespace quillory
