/*
 * Gathers from the local store what a sync pass needs to know about one stack: which notes belong
 * to it, which files it has recorded there, and which changes are waiting. Each function that
 * takes a Store does all its queries inside a single store_read, on the connection handed to it;
 * the settings helper takes a connection instead, so that it can run within such a read. A failed
 * query ends the function with its error, while a setting that is missing or holds the wrong kind
 * of value gives way to a default.
 */
#include "core/sync/reads/pass_reads.h"

#include <algorithm>

#include "core/json/json_read.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"
#include "core/sync/device_name.h"
#include "core/sync/note_file.h"
#include "core/sync/own_file.h"
#include "core/sync/sync_note_base.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

namespace {

Result<std::vector<std::string>> ids(Connection& c, std::string_view sql, Params params) {
  return core_result(query_rows(c, sql, params, rows::text0));
}

}  // namespace

Result<bool> sync_setting_flag(Connection& conn, std::string_view key, bool fallback) {
  QUILLORY_TRY_ASSIGN(auto text, settings_read_text_kept(conn, key));
  if (!text) return fallback;
  auto value = json_parse_value(*text);
  // Only a JSON true or false counts. A stored 1 or "true" in quotes gives the fallback, just like
  // a missing key or text that is not JSON.
  if (!value || !value->is_boolean()) return fallback;
  return value->get<bool>();
}

Result<std::vector<std::string>> sync_stack_known_note_ids(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    // A note counts as known while it is shown in the stack, and also once it has left if a
    // sync_note row still ties it there, by its stack or by the stack named in its base. UNION
    // returns an id found both ways once. json_extract raises an error on malformed JSON, which
    // would fail the whole query, so the CASE turns such a base into NULL, which equals no stack.
    return ids(c,
               "SELECT id FROM notes WHERE stack_id = ?1 AND " QUILLORY_NOTE_SHOWN("notes")
               " UNION SELECT note_id FROM sync_note WHERE stack_id = ?1 OR "
               "(CASE WHEN json_valid(base) THEN json_extract(base, '$.stack.value') END) = ?1",
               {stack_id});
  });
}

Result<std::vector<std::string>> sync_stack_sealed_note_ids(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<std::vector<std::string>> {
    // Candidates are notes with a vault entry that are in the stack now or still have a sync_note
    // row for it. The loop then narrows them down by their base and their file record.
    QUILLORY_TRY_ASSIGN(
        auto sealed, ids(c,
                         "SELECT n.id FROM notes n JOIN vault_entries v ON v.note_id = n.id WHERE n.stack_id = ?1 OR "
                         "EXISTS (SELECT 1 FROM sync_note sn WHERE sn.note_id = n.id AND sn.stack_id = ?1)",
                         {stack_id}));
    std::vector<std::string> out;
    for (auto& id : sealed) {
      QUILLORY_TRY_ASSIGN(auto base, sync_note_base_read(c, id));
      // A base that is no tombstone and has no body value is enough by itself. The id is moved out
      // here, so the `continue` also keeps the check below from using an emptied string.
      if (base && !body_has_value(base->body.value) && !base->is_tombstone()) {
        out.push_back(std::move(id));
        continue;
      }
      QUILLORY_TRY_ASSIGN(auto own, sync_note_file_ref_get(c, stack_id, id));
      // Without such a base, the note is listed only if the file recorded for this stack is marked
      // plain or gone; with no record, or with both flags false, it is left out.
      if (own && (own->plain || own->gone)) out.push_back(std::move(id));
    }
    return out;
  });
}

Result<StackNoteCount> sync_stack_note_count(const Store& store, std::string_view stack_id,
                                             const std::set<std::string>& note_ids) {
  return store_read(store, [&](Connection& c) -> Result<StackNoteCount> {
    QUILLORY_TRY_ASSIGN(auto count,
                        query_row(c, "SELECT count(*) - " QUILLORY_PENDING_IN_STACK("?1") " FROM notes WHERE stack_id = ?1",
                                  {stack_id}, rows::i64_0));
    // The subtraction can go below zero, and casting -1 to unsigned would give
    // 18446744073709551615, so the count is held at zero first.
    StackNoteCount out{.in_stack = {}, .count = static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0))};
    for (const auto& id : note_ids) {
      // This looks at the notes table alone, without the subtraction made for the count, so an id
      // can be listed here though the count leaves it out. The ids come out in the set's sorted
      // order.
      QUILLORY_TRY_ASSIGN(auto here, query_row(c, "SELECT EXISTS(SELECT 1 FROM notes WHERE id = ?1 AND stack_id = ?2)",
                                               {id, stack_id}, rows::bool0));
      if (here) out.in_stack.push_back(id);
    }
    return out;
  });
}

Result<DeviceAndRefs> sync_read_device_and_refs(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<DeviceAndRefs> {
    DeviceAndRefs out;
    QUILLORY_TRY(query_each(c, "SELECT note_id, file_ref FROM sync_note WHERE stack_id = ?1 AND file_ref IS NOT NULL",
                            {stack_id}, [&out](const Row& r) -> SqlStatus {
                              QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                              QUILLORY_TRY_ASSIGN(auto ref, r.lenient_text(1));
                              // The text is passed on unparsed. A ref that yields no text skips
                              // its row, while a note id that cannot be read ends the query with
                              // an error.
                              if (ref) out.refs.emplace_back(std::move(id), std::move(*ref));
                              return {};
                            }));
    QUILLORY_TRY_ASSIGN(auto name, settings_read_text_kept(c, "device_name"));
    if (name) {
      auto value = json_parse_value(*name);
      // The name is stored as a JSON string, so it is unwrapped before it is checked; the trimmed
      // form is what callers get.
      if (value && value->is_string()) out.device_name = device_name_valid(value->get_ref<const std::string&>());
    }
    return out;
  });
}

Result<PendingChanges> sync_pending_changes(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<PendingChanges> {
    PendingChanges out;
    // Each log row is returned, so a note changed three times appears three times, oldest first by
    // seq. NOT IN matches no row at all once its subquery yields a NULL, so neither list of
    // excluded ids may contain one.
    QUILLORY_TRY_ASSIGN(auto rows,
                        query_rows(c,
                                   "SELECT seq, note_id FROM change_log WHERE stack_id = ?1 AND note_id NOT IN "
                                   "(SELECT note_id FROM sync_held) AND note_id NOT IN (" QUILLORY_PENDING_NOTE_IDS ") "
                                   "ORDER BY seq",
                                   {stack_id}, [](const Row& r) -> SqlResult<std::pair<std::int64_t, std::string>> {
                                     QUILLORY_TRY_ASSIGN(auto seq, r.i64(0));
                                     QUILLORY_TRY_ASSIGN(auto id, r.text(1));
                                     return std::pair(seq, std::move(id));
                                   }));
    out.changes = std::move(rows);
    // The fallbacks differ on purpose of effect: with nothing stored, the vault flag is off and
    // the attachments flag is on.
    QUILLORY_TRY_ASSIGN(auto vault, sync_setting_flag(c, "sync_vault", false));
    QUILLORY_TRY_ASSIGN(auto pictures, sync_setting_flag(c, "sync_attachments", true));
    out.sync_vault = vault;
    out.sync_attachments = pictures;
    return out;
  });
}

}  // namespace quillory
