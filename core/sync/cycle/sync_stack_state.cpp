// The sync_stack row read into a SyncStackState and saved from one.
#include "core/sync/cycle/sync_stack_state.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/json/json_enum.h"
#include "core/json/json_read.h"
#include "core/json/json_writer.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/store/sync_tables/sync_stack_rows.h"

namespace quillory {
namespace {

std::vector<std::string> text_list_or_empty(const std::optional<std::string>& text) {
  if (!text) return {};
  auto list = json_parse<std::vector<std::string>>(*text);
  if (!list) return {};
  return std::move(*list);
}

SqlResult<SyncStackState> state_from_row(const Row& r) {
  SyncStackState s;
  auto provider = column_stack_sync(r, 0);
  if (!provider) return sql_fail(std::move(provider.error()));
  s.provider = *provider;
  auto folder = r.lenient_text(1);
  if (!folder) return sql_fail(std::move(folder.error()));
  s.remote_folder = folder->value_or("");
  auto seq = r.lenient_count_above_zero(2);
  if (!seq) return sql_fail(std::move(seq.error()));
  s.head_seq = static_cast<std::uint64_t>(*seq);
  auto etag = r.lenient_text(3);
  if (!etag) return sql_fail(std::move(etag.error()));
  s.head_etag = std::move(*etag);
  auto cursors = r.lenient_text(4);
  if (!cursors) return sql_fail(std::move(cursors.error()));
  if (*cursors) s.cursors = sync_cursors_from_text(**cursors);
  auto pulled = r.lenient_stamp_text(5);
  if (!pulled) return sql_fail(std::move(pulled.error()));
  s.last_pull_at = *pulled;
  auto etags = r.lenient_text(6);
  if (!etags) return sql_fail(std::move(etags.error()));
  s.own_etags = text_list_or_empty(*etags);
  if (r.peek_null(7)) {
    s.recover = RecoveryMode::none;
  } else {
    auto recover = r.lenient_text_bytes(7);
    if (!recover) return sql_fail(std::move(recover.error()));
    s.recover = (*recover && **recover == "catch_up") ? RecoveryMode::catch_up : RecoveryMode::rejoin;
  }
  auto hashes = r.lenient_text(8);
  if (!hashes) return sql_fail(std::move(hashes.error()));
  s.own_hashes = text_list_or_empty(*hashes);
  return s;
}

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
  const auto seq = static_cast<std::int64_t>(state.head_seq > kMaxSeq ? kMaxSeq : state.head_seq);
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
