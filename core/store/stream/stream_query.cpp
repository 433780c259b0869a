#include "core/store/stream/stream_query.h"

#include <array>
#include <cstddef>
#include <utility>

#include "core/store/enum_columns.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// Indexed by StreamFilter's declaration order. The live filters start with
// the live condition; the long threshold is kStreamLongThreshold. No listing
// shows a note of a file still being imported.
#define QUILLORY_LIVE "n.deleted_at IS NULL AND n.archived_at IS NULL AND " QUILLORY_NOTE_SHOWN("n")
constexpr std::array<std::string_view, 10> kFilterSql{
    QUILLORY_LIVE,
    QUILLORY_LIVE " AND n.pinned = 1",
    QUILLORY_LIVE " AND n.kind = 'todo'",
    QUILLORY_LIVE " AND n.kind = 'link'",
    QUILLORY_LIVE " AND EXISTS (SELECT 1 FROM vault_entries v WHERE v.note_id = n.id)",
    QUILLORY_LIVE " AND EXISTS (SELECT 1 FROM bodies b WHERE b.note_id = n.id AND length(b.plain_text) >= 400)",
    QUILLORY_LIVE " AND n.kind = 'code'",
    QUILLORY_LIVE " AND n.kind = 'prompt'",
    "n.archived_at IS NOT NULL AND n.deleted_at IS NULL AND " QUILLORY_NOTE_SHOWN("n"),
    "n.deleted_at IS NOT NULL AND " QUILLORY_NOTE_SHOWN("n"),
};
#undef QUILLORY_LIVE
static_assert(kStreamLongThreshold == 400, "the long filter's text holds the threshold");

// Indexed by StreamSort's declaration order.
constexpr std::array<std::string_view, 5> kSortKeySql{
    "n.created_at DESC, n.id DESC",
    "n.created_at ASC, n.id ASC",
    "n.touched_at DESC, n.id DESC",
    "n.kind ASC, n.created_at DESC, n.id DESC",
    "n.manual_rank ASC, n.created_at DESC, n.id DESC",
};

bool lists_removed(StreamFilter filter) {
  return filter == StreamFilter::archived || filter == StreamFilter::trash;
}

bool is_kind_filter(StreamFilter filter) {
  return filter == StreamFilter::todo || filter == StreamFilter::links || filter == StreamFilter::code ||
         filter == StreamFilter::prompts;
}

// The planner would walk the touched index and test the kind row by row; the
// kind index narrows to the kind first, which is far cheaper for a rare kind.
std::string_view from_sql(StreamFilter filter, StreamSort sort) {
  if (is_kind_filter(filter) && sort == StreamSort::touched) return "notes n INDEXED BY idx_notes_kind";
  return "notes n";
}

constexpr std::string_view kCountSql =
    "SELECT (SELECT COUNT(*) FROM notes n WHERE n.stack_id = ?1 AND n.deleted_at IS NULL AND n.archived_at IS NULL) "
    "- " QUILLORY_PENDING_IN_STACK("?1");

}  // namespace

std::string_view stream_filter_sql(StreamFilter filter) { return kFilterSql.at(static_cast<std::size_t>(filter)); }

std::string stream_tag_sql(std::string_view parameter) {
  std::string out;
  out.reserve(140);
  out += "(";
  out += parameter;
  out += " IS NULL OR EXISTS (SELECT 1 FROM note_tags nt WHERE nt.note_id = n.id AND nt.tag_id = (SELECT t.id FROM "
         "tags t WHERE t.name = ";
  out += parameter;
  out += ")))";
  return out;
}

std::string stream_order_sql(StreamFilter filter, StreamSort sort) {
  const std::string_view key = kSortKeySql.at(static_cast<std::size_t>(sort));
  if (lists_removed(filter)) return std::string(key);
  return "n.pinned DESC, " + std::string(key);
}

std::string stream_statement_sql(StreamFilter filter, StreamSort sort) {
  std::string sql = "SELECT n.id, n.created_at, n.pinned, n.kind, n.color FROM ";
  sql += from_sql(filter, sort);
  sql += " WHERE n.stack_id = ?1 AND ";
  sql += stream_filter_sql(filter);
  sql += " AND ";
  sql += stream_tag_sql("?2");
  sql += " ORDER BY ";
  sql += stream_order_sql(filter, sort);
  return sql;
}

namespace {

// The path nearly every row takes, kept small: a stream is tens of thousands
// of rows, and this runs between steps of SQLite's own large loop. Answers
// false for anything unexpected, leaving `out` to the strict readers.
bool stream_row_read_common(const Row& row, StreamRow& out) {
  const auto id = row.peek_text(0);
  const auto created = row.peek_text(1);
  const auto pinned = row.peek_integer(2);
  const auto kind_text = row.peek_text(3);
  if (!id || !created || !pinned || !kind_text || !text_utf8_valid(*id)) return false;
  const auto at = time_stamp_from_text(*created);
  const auto kind = kind_from_column_text(*kind_text);
  if (!at || !kind) return false;
  std::optional<PaperColor> color;
  if (!row.peek_null(4)) {
    const auto color_text = row.peek_text(4);
    if (!color_text) return false;
    color = paper_color_from_column_text(*color_text);
    if (!color) return false;
  }
  out.id.assign(*id);
  out.created_at = *at;
  out.pinned = *pinned != 0;
  out.kind = *kind;
  out.color = color;
  return true;
}

// Every column through its strict reader, so a bad value fails with its own
// error.
[[gnu::cold]] SqlStatus stream_row_read_strict(const Row& row, StreamRow& out) {
  QUILLORY_TRY_ASSIGN(auto id, row.text_view(0));
  out.id.assign(id);
  QUILLORY_TRY_ASSIGN(auto created, row.stamp(1));
  out.created_at = created;
  QUILLORY_TRY_ASSIGN(auto pinned, row.boolean(2));
  out.pinned = pinned;
  QUILLORY_TRY_ASSIGN(auto kind, column_kind(row, 3));
  out.kind = kind;
  QUILLORY_TRY_ASSIGN(auto color, column_opt_paper_color(row, 4));
  out.color = color;
  return {};
}

}  // namespace

SqlStatus stream_row_read(const Row& row, StreamRow& out) {
  if (stream_row_read_common(row, out)) return {};
  return stream_row_read_strict(row, out);
}

SqlResult<StreamRow> stream_row_from_row(const Row& row) {
  StreamRow out;
  QUILLORY_TRY(stream_row_read(row, out));
  return out;
}

SqlStatus stream_rows_collect(Connection& conn, std::string_view sql, Params params, std::vector<StreamRow>& out) {
  return query_each(conn, sql, params, [&](const Row& row) { return stream_row_read(row, out.emplace_back()); });
}

Result<StreamIndex> stream_index_query(const Store& store, const StreamQuery& query) {
  const std::string sql = stream_statement_sql(query.filter, query.sort);
  return store_read(store, [&](Connection& c) -> Result<StreamIndex> {
    SqlValue tag;
    if (query.tag) tag = SqlValue(*query.tag);
    // The stack's live count comes first: it bounds every live listing, so the
    // rows are allocated once instead of regrown (each regrowth copies them
    // and touches fresh pages, the larger cost on a big stack).
    QUILLORY_TRY_ASSIGN(auto live, query_row_count_u32(c, kCountSql, {query.stack_id}));
    StreamIndex out;
    out.stack_count = live;
    if (!lists_removed(query.filter)) out.rows.reserve(live);
    QUILLORY_TRY(stream_rows_collect(c, sql, {SqlValue(query.stack_id), tag}, out.rows));
    out.filtered_count = static_cast<std::uint32_t>(out.rows.size());
    return out;
  });
}

}  // namespace quillory
