// The sync_stack row read into a SyncStackState and saved from one.
#include "core/sync/cycle/sync_stack_state.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/json/json_enum.h"
#include "core/json/json_writer.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/store/sync_tables/sync_stack_rows.h"
#include "core/sync/cycle/own_write_list.h"

namespace quillory {
namespace {

std::vector<std::string> text_list_or_empty(const std::optional<std::string>& text) {
  if (!text) return {};
  return sync_string_list_from_text(*text);
}

// The numbers passed to each read are positions in the SELECT list of store_read_sync_stack_state,
// so a column added or moved there has to be moved here too. A read that returns an error leaves
// at once with that error, and no half-filled state gets out.
SqlResult<SyncStackState> state_from_row(const Row& r) {
  SyncStackState s;
  QUILLORY_TRY_ASSIGN(auto provider, column_stack_sync(r, 0));
  s.provider = provider;
  QUILLORY_TRY_ASSIGN(auto folder, r.lenient_text(1));
  s.remote_folder = std::move(folder);
  QUILLORY_TRY_ASSIGN(auto seq, r.lenient_count_above_zero(2));
  s.head_seq = static_cast<std::uint64_t>(seq);
  QUILLORY_TRY_ASSIGN(auto etag, r.lenient_text(3));
  s.head_etag = std::move(etag);
  QUILLORY_TRY_ASSIGN(auto cursors, r.lenient_text(4));
  if (cursors) {
    s.cursors = sync_cursors_from_text(*cursors);
    // Judged by the byte length of the stored text alone, not by whether it parsed: a short text
    // that is no cursor map gives no peers and leaves this false. A NULL column skips both lines.
    s.cursors_refused = cursors->size() > kCursorsMaxBytes;
  }
  QUILLORY_TRY_ASSIGN(auto pulled, r.lenient_stamp_text(5));
  s.last_pull_at = pulled;
  QUILLORY_TRY_ASSIGN(auto etags, r.lenient_text(6));
  s.own_etags = text_list_or_empty(etags);
  // NULL or a value that is no text: no mark; any text but "catch_up": rejoin.
  QUILLORY_TRY_ASSIGN(auto recover, r.lenient_text_bytes(7));
  if (recover) s.recover = *recover == "catch_up" ? RecoveryMode::catch_up : RecoveryMode::rejoin;
  QUILLORY_TRY_ASSIGN(auto hashes, r.lenient_text(8));
  s.own_hashes = text_list_or_empty(hashes);
  return s;
}

// The words must match what state_from_row compares with: if the catch_up word changed only here,
// a saved catch_up would read back as rejoin.
SqlValue recover_value(RecoveryMode mode) {
  switch (mode) {
    case RecoveryMode::none: return SqlValue();
    case RecoveryMode::catch_up: return SqlValue("catch_up");
    case RecoveryMode::rejoin: return SqlValue("rejoin");
  }
  return SqlValue();
}

}  // namespace

Result<std::optional<SyncStackState>> store_read_sync_stack_state(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<std::optional<SyncStackState>> {
    return absent_if_no_row(kept_row(c,
                                      "SELECT provider, remote_folder, head_seq, head_etag, cursors, last_pull_at, "
                                      "own_etags, recover, own_hashes FROM sync_stack WHERE stack_id = ?1",
                                      {stack_id}, state_from_row));
  });
}

Status sync_stack_save(Connection& conn, std::string_view stack_id, const SyncStackState& state) {
  constexpr auto kMaxSeq = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Clamped before the cast, since 2^64-1 cast directly would become -1, which the next read would
  // turn into 0.
  const auto seq = static_cast<std::int64_t>(state.head_seq > kMaxSeq ? kMaxSeq : state.head_seq);
  // cursors_refused has no column; each read works it out again from the stored text.
  return sync_stack_row_put(conn, stack_id,
                            SyncStackRow{.provider = enum_name(state.provider),
                                         .remote_folder = state.remote_folder,
                                         .head_seq = seq,
                                         .head_etag = state.head_etag,
                                         .cursors = json_write_peer_map(state.cursors),
                                         .last_pull_at = state.last_pull_at,
                                         .own_etags = json_string_slice_text(state.own_etags),
                                         .recover = recover_value(state.recover),
                                         .own_hashes = json_string_slice_text(state.own_hashes)});
}

Status sync_stack_save(const Store& store, std::string_view stack_id, const SyncStackState& state) {
  return store_write(store, [&](Connection& c) { return sync_stack_save(c, stack_id, state); });
}

}  // namespace quillory
