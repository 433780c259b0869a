/*
 * Decides which pictures are worth asking the drive for and records how each attempt ended.
 * `attachments` says what is here, and `sync_expected` remembers what was not got. Hashes are
 * first filtered against both; a picture that arrives is then stored and its expectation settled,
 * while a failure is noted with its time. Old expectations are listed by one call and forgotten by
 * another. Because each call is its own transaction, the writing ones look again at what an
 * earlier read may have found.
 */
#include "core/sync/cycle/picture_expectations.h"

#include <filesystem>

#include "core/attachments/attachment_store.h"
#include "core/json/json_writer.h"
#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/store/sync_tables/sync_blob_rows.h"
#include "core/store/sync_tables/sync_expected_rows.h"
#include "core/sync/sync_blobs.h"

namespace quillory {

namespace {

// A picture that was merely missing has a null `refused_at`, which never compares as later, so it
// still counts as wanted. A refusal exactly at the cutoff no longer holds it back, matching the
// `<=` in the query below.
constexpr std::string_view kPresentOrRefused =
    "SELECT EXISTS(SELECT 1 FROM attachments WHERE hash = ?1) OR "
    "EXISTS(SELECT 1 FROM sync_expected WHERE sha256 = ?1 AND refused_at > ?2)";

// The CASE matters because json_each raises an error on malformed text, and one bad body would
// then fail the query for the whole stack; '[]' simply yields no rows. IN, unlike a join, does not
// repeat a picture that several notes use. The hash breaks ties between equal try times, so the
// order is stable.
constexpr std::string_view kForStack =
    "SELECT e.sha256 FROM sync_expected e WHERE (e.refused_at IS NULL OR e.refused_at <= ?2) AND e.sha256 IN "
    "(SELECT je.value FROM notes n JOIN bodies b ON b.note_id = n.id, json_each(CASE WHEN "
    "json_valid(b.attachment_refs) THEN b.attachment_refs ELSE '[]' END) je WHERE n.stack_id = ?1) "
    "ORDER BY e.tried_at, e.sha256";

}  // namespace

Result<std::vector<std::string>> sync_blob_present_or_refused(const Store& store, std::span<const std::string> hashes,
                                                              Timestamp refused_after) {
  if (hashes.empty()) return std::vector<std::string>{};
  const std::string cutoff = time_format_stamp(refused_after);
  return store_read(store, [&](Connection& conn) -> Result<std::vector<std::string>> {
    std::vector<std::string> wanted;
    for (const std::string& hash : hashes) {
      // The query is true for pictures to leave out. A hash given twice is returned twice if
      // wanted.
      QUILLORY_TRY_ASSIGN(auto known, query_row(conn, kPresentOrRefused, {hash, cutoff}, rows::bool0));
      if (!known) wanted.push_back(hash);
    }
    return wanted;
  });
}

Status sync_blob_store_received(const Store& store, std::string_view stack_id, std::string_view hash,
                                std::span<const std::uint8_t> bytes, Timestamp created_at) {
  return store_write(store, [&](Connection& conn) -> Status {
    // A file written before a rollback has no row; the picture reconcile sets it aside.
    std::vector<std::filesystem::path> written;
    QUILLORY_TRY(attachment_store_bytes(conn, store.data_dir(), bytes, created_at, written));
    // The stack's row comes last, so the folder is not recorded as holding a picture whose bytes
    // could not be stored.
    QUILLORY_TRY(sync_blob_arrived(conn, hash));
    return sync_blob_row_add(conn, stack_id, hash);
  });
}

Status sync_expected_note_tx(const Store& store, std::string_view hash, Timestamp now, bool refused) {
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(
        auto here, query_row(conn, "SELECT EXISTS(SELECT 1 FROM attachments WHERE hash = ?1)", {hash}, rows::bool0));
    // The picture may have come by another way since the attempt; an expectation added now would
    // ask for something already here.
    if (here) return sync_blob_arrived(conn, hash);
    return sync_expected_row_note(conn, hash, now, refused);
  });
}

Result<ExpectedDue> sync_expected_due(const Store& store, Timestamp cutoff) {
  return store_read(store, [&](Connection& conn) -> Result<ExpectedDue> {
    ExpectedDue due;
    QUILLORY_TRY_ASSIGN(auto any, kept_row(conn, "SELECT EXISTS(SELECT 1 FROM sync_expected)", {}, rows::bool0));
    due.any = any;
    // Nothing expected is answered by the cheap check alone. `any` can be true with `expired`
    // empty, when all misses are newer than the cutoff.
    if (!due.any) return due;
    QUILLORY_TRY_ASSIGN(auto expired, query_rows(conn, "SELECT sha256 FROM sync_expected WHERE since <= ?1",
                                                 {time_format_stamp(cutoff)}, rows::text0));
    due.expired = std::move(expired);
    return due;
  });
}

Status sync_expected_expire(const Store& store, std::span<const std::string> hashes, Timestamp cutoff) {
  if (hashes.empty()) return {};
  return store_write(store, [&](Connection& conn) -> Status {
    // References are read inside the write transaction that forgets the rows, so the answer still
    // holds when they go. The cutoff is passed on with each hash, which spares an expectation
    // first missed after it.
    QUILLORY_TRY_ASSIGN(auto referenced, attachments_still_referenced(conn, hashes));
    for (const std::string& hash : hashes) {
      if (referenced.contains(hash)) continue;
      QUILLORY_TRY(sync_expected_row_expire(conn, hash, cutoff));
    }
    return {};
  });
}

Result<std::vector<std::string>> sync_expected_for_stack(const Store& store, std::string_view stack_id,
                                                        Timestamp refused_after) {
  return store_read(store, [&](Connection& conn) {
    return core_result(query_rows(conn, kForStack, {stack_id, time_format_stamp(refused_after)}, rows::text0));
  });
}

}  // namespace quillory
