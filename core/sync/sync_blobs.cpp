#include "core/sync/sync_blobs.h"

#include "core/attachments/picture_type.h"

#include <utility>
#include <vector>

#include "core/json/json_writer.h"
#include "core/store/query.h"
#include "core/store/sync_tables/sync_blob_rows.h"
#include "core/store/sync_tables/sync_expected_rows.h"

namespace quillory {

namespace {

// A body whose refs are not valid JSON would fail json_each and with it the
// whole statement; it counts as listing nothing instead.
constexpr std::string_view kReferenced =
    "SELECT DISTINCT je.value FROM bodies b, json_each(CASE WHEN json_valid(b.attachment_refs) THEN "
    "b.attachment_refs ELSE '[]' END) je WHERE je.value IN (SELECT value FROM json_each(?1))";

constexpr std::string_view kAnyExpected =
    "SELECT EXISTS(SELECT 1 FROM sync_expected WHERE sha256 IN (SELECT value FROM json_each(?1)))";

// The ids as one compact JSON array of strings, the form json_each opens.
}  // namespace

Result<std::set<std::string>> attachments_still_referenced(Connection& conn, std::span<const std::string> hashes) {
  std::set<std::string> referenced;
  if (hashes.empty()) return referenced;
  QUILLORY_TRY(query_each(conn, kReferenced, {json_string_slice_text(hashes)}, [&](const Row& r) -> SqlStatus {
    QUILLORY_TRY_ASSIGN(auto id, r.text(0));
    referenced.insert(std::move(id));
    return {};
  }));
  return referenced;
}

Status sync_blobs_mark_take_off(Connection& conn, std::span<const std::string> hashes) {
  if (hashes.empty()) return {};
  // Only picture ids (64 lower-case hex digits) ever become rows.
  std::vector<std::string> ids;
  for (const std::string& id : hashes) {
    if (attachment_hash_valid(id)) ids.push_back(id);
  }
  if (ids.empty()) return {};
  hashes = ids;
  QUILLORY_TRY(sync_blob_take_off_in_synced_stacks(conn, json_string_slice_text(hashes)));
  QUILLORY_TRY_ASSIGN(auto referenced, attachments_still_referenced(conn, hashes));
  // A picture that no note needs any more will never be asked for again, so
  // waiting for it would only hold up the notes that once listed it.
  std::vector<std::string> unreferenced;
  for (const std::string& id : hashes) {
    if (!referenced.contains(id)) unreferenced.push_back(id);
  }
  if (unreferenced.empty()) return {};
  return sync_expected_rows_delete(conn, json_string_slice_text(unreferenced));
}

Status sync_blob_mark_take_off_one(Connection& conn, std::string_view stack_id, std::span<const std::string> hashes) {
  QUILLORY_TRY_ASSIGN(const auto referenced, attachments_still_referenced(conn, hashes));
  for (const std::string& id : hashes) {
    if (referenced.contains(id) || !attachment_hash_valid(id)) continue;
    QUILLORY_TRY(sync_blob_take_off_add(conn, stack_id, id));
  }
  return {};
}

Result<bool> sync_expected_has(Connection& conn, std::span<const std::string> hashes) {
  if (hashes.empty()) return false;
  return core_result(query_row(conn, kAnyExpected, {json_string_slice_text(hashes)}, rows::bool0));
}

}  // namespace quillory
