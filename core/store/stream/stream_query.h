// The stream: one stack's notes as the main window lays them out, in display
// order, with only the columns a card needs (id, creation time, pinned flag,
// kind, colour) and two counts.
//
// The statement is assembled from fixed texts chosen by the filter and the
// sort, so the SQL never holds a caller's value: the stack id and the tag name
// are always bound (?1 and ?2). The same texts are the statement cache's keys,
// so each filter and sort pair is prepared once per connection. The filter
// conditions, the tag condition and the order clause are shared with the
// smart-stack listing, which runs its own statement over all stacks.
//
// Live streams list the pinned group first; the Archive and Trash filters
// order by the sort key alone. The note id is the last tie-break of every sort.
//
// A read: runs under the connection lock, no transaction, so no write comes
// between the rows and the count. Any thread may call it with a shared Store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/query.h"
#include "core/store/row.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// Which notes of a stack the stream lists, in which order.
struct StreamQuery {
  std::string stack_id;
  StreamFilter filter = StreamFilter::all;
  StreamSort sort = StreamSort::newest;
  std::optional<std::string> tag;  // only notes that carry the tag of this name

  bool operator==(const StreamQuery&) const = default;
};

// One row of a stream or smart-stack listing.
struct StreamRow {
  std::string id;  // the note's id
  Timestamp created_at{};
  bool pinned = false;
  Kind kind = Kind::note;
  std::optional<PaperColor> color;
};

struct StreamIndex {
  std::vector<StreamRow> rows;       // every match, in display order; no paging
  std::uint32_t filtered_count = 0;  // rows.size()
  std::uint32_t stack_count = 0;     // the stack's live notes, whatever filter and tag
};

// Characters of plain text from which a note counts as long.
inline constexpr int kStreamLongThreshold = 400;

// The filter's condition on notes aliased n.
[[nodiscard]] std::string_view stream_filter_sql(StreamFilter filter);

// The tag condition around a parameter name such as "?2": true when the
// parameter is NULL, else the note must carry the tag of that name (compared
// without regard to ASCII case; a name no tag has matches nothing).
[[nodiscard]] std::string stream_tag_sql(std::string_view parameter);

// The ORDER BY clause (without the keywords): the pinned group first for the
// live filters, then the sort's key.
[[nodiscard]] std::string stream_order_sql(StreamFilter filter, StreamSort sort);

// The whole stream statement for a filter and sort; ?1 the stack id, ?2 the tag.
[[nodiscard]] std::string stream_statement_sql(StreamFilter filter, StreamSort sort);

// Columns 0 to 4: id, created_at, pinned, kind, color.
[[nodiscard]] SqlResult<StreamRow> stream_row_from_row(const Row& row);
// The same into an existing row, for listings that fill their rows in place.
[[nodiscard]] SqlStatus stream_row_read(const Row& row, StreamRow& out);

// Runs a listing statement whose columns 0 to 4 are a stream row's (through
// the statement cache) and appends its rows to `out` in order. On a failure
// `out` holds a partial list, which the caller must discard.
[[nodiscard]] SqlStatus stream_rows_collect(Connection& conn, std::string_view sql, Params params,
                                            std::vector<StreamRow>& out);

// The stream of the query's stack. A stack id that names no stack answers no
// rows and counts of 0. A stored value outside its form fails the whole
// query as `db`; no partial list is answered.
[[nodiscard]] Result<StreamIndex> stream_index_query(const Store& store, const StreamQuery& query);

}  // namespace quillory
