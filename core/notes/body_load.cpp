#include "core/notes/body_load.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/body/body_parts.h"
#include "core/store/clock.h"
#include "core/notes/body_store.h"
#include "core/notes/claude_text_refresh.h"
#include "core/notes/prepared_body.h"
#include "core/notes/stored_body_memo.h"
#include "core/store/change_log/change_log.h"
#include "core/store/notes/body_rows.h"
#include "core/store/sql_lists.h"

namespace quillory {

namespace {


Body body_record(std::string note_id, std::string html, std::string plain_text, std::uint64_t word_count,
                 std::string body_hash, std::vector<std::string> refs, const BodyPictureCheck& check) {
  Body out;
  out.note_id = std::move(note_id);
  for (const auto& ref : refs) {
    if (check.expected().contains(ref)) out.expected.push_back(ref);
  }
  out.html = std::move(html);
  out.plain_text = std::move(plain_text);
  out.word_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(word_count, UINT32_MAX));
  out.body_hash = std::move(body_hash);
  out.attachment_refs = std::move(refs);
  return out;
}

// A body known to be in stored form whose pictures all stay answers from its
// row; none when it is not known, or a picture would now be dropped.
Result<std::optional<Body>> body_from_memo(Connection& conn, StoredBody& row, const BodyHtmlKey& key) {
  if (!row.plain_text || !row.word_count || *row.word_count < 0 || !row.body_hash) return std::optional<Body>();
  auto refs = stored_body_memo_find(key);
  if (!refs) return std::optional<Body>();
  BodyPictureCheck check(conn);
  for (const auto& ref : *refs) {
    if (!check.keep(ref)) break;
  }
  if (check.error()) return fail(*check.error());
  if (check.dropped_any()) return std::optional<Body>();
  return std::optional<Body>(body_record(std::move(row.note_id), std::move(row.html), std::move(*row.plain_text),
                                         static_cast<std::uint64_t>(*row.word_count), std::move(*row.body_hash),
                                         std::move(*refs), check));
}

// Writes the body as it prepares now and records that as a body change of
// the note, without making the note the most recently touched.
Status rewrite_body(Connection& conn, std::string_view device_id, std::string_view note_id,
                    const PreparedBody& body) {
  QUILLORY_TRY(store_body_upsert(conn, note_id, body));
  QUILLORY_TRY(store_note_after_body_change(conn, note_id, body));
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  QUILLORY_TRY(
      change_log_record_note(conn, device_id, note_id, change_fields::body, stamp, NoteStamping::modified_only));
  return claude_text_refresh_note(conn, note_id, &body);
}

}  // namespace

Result<std::unordered_map<std::string, Body>> store_bodies_load(Connection& conn, std::string_view device_id,
                                                               std::span<const std::string> note_ids) {
  std::unordered_map<std::string, Body> out;
  out.reserve(note_ids.size());
  QUILLORY_TRY(for_each_chunk(note_ids, kBodiesLoadChunk, [&](std::span<const std::string> slice) -> Status {
    // The rows are read in full before any rewrite touches the table.
    QUILLORY_TRY_ASSIGN(auto stored, body_rows_read(conn, slice));
    for (auto& row : stored) {
      const BodyHtmlKey key = stored_body_memo_key(row.html);
      QUILLORY_TRY_ASSIGN(auto known, body_from_memo(conn, row, key));
      if (known) {
        std::string id = known->note_id;
        out.insert_or_assign(std::move(id), std::move(*known));
        continue;
      }

      BodyPictureCheck check(conn);
      BodyParts parts = body_parts_from_html(row.html, check.rule());
      if (check.error()) return fail(*check.error());

      PreparedBody body = prepared_body_from_parts(parts);
      if (body.html != row.html) {
        QUILLORY_TRY(rewrite_body(conn, device_id, row.note_id, body));
      } else if (!check.dropped_any() && row.plain_text == body.plain_text && row.body_hash == body.body_hash &&
                 row.word_count == static_cast<std::int64_t>(body.word_count)) {
        stored_body_memo_remember(key, body.attachment_refs);
      }
      std::string id = row.note_id;
      out.insert_or_assign(std::move(id),
                           body_record(row.note_id, std::move(body.html), std::move(body.plain_text), body.word_count,
                                       std::move(body.body_hash), std::move(body.attachment_refs), check));
    }
    return {};
  }));
  return out;
}

}  // namespace quillory
