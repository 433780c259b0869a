/*
 * Renames, merges, deletes and recolours tags along with the notes, filters and tombstones that
 * depend on them. The forms taking a Store wrap a Connection form in store_write and pass the
 * store's device id. Rename, merge and delete mark the affected notes through tags_touch_notes and
 * reuse the time it returns for their tombstones or smart stack stamps, so one operation carries
 * one stamp. A body that fails part way leaves its earlier writes to the rollback of the
 * surrounding transaction.
 */
#include "core/store/tags/tag_writes.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/store/clock.h"
#include "core/store/change_log/change_log.h"
#include "core/store/notes/note_state_rows.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/tags/shared_tombstones.h"
#include "core/store/tags/tag_rows.h"
#include "core/text/unicode.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

using tags_detail::sql_placeholders;

std::vector<SqlValue> values_of(std::span<const std::string> ids) { return {ids.begin(), ids.end()}; }

// Ids without a tag are passed over silently and the names come in no set order, so callers can't
// pair them with tag_ids by position.
Result<std::vector<std::string>> names_of(Connection& conn, std::span<const std::string> tag_ids) {
  const std::string sql = "SELECT name FROM tags WHERE id IN (" + sql_placeholders(tag_ids.size()) + ")";
  return core_result(query_rows(conn, sql, values_of(tag_ids), rows::text0));
}

// Folds just A to Z, in step with the NOCASE collation of tag names: "Work" becomes "work", while
// the bytes of "É" stay as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The change-log row that tells sync a note's tag names changed. (The notes
// store owns the change log; it builds on this module, so the one row the tag
// operations need is written here with the same statement.)
std::optional<std::string> color_word(std::optional<PaperColor> c) {
  // No colour is bound as NULL, which clears the column.
  if (!c) return std::nullopt;
  return std::string(enum_name(*c));
}

}  // namespace

// Finds the notes through their current tag links, so it has to run before those links are moved
// or removed. The time returned is meant for the other stamps of the same operation.
Result<Timestamp> tags_touch_notes(Connection& conn, std::span<const std::string> tag_ids,
                                   std::string_view device_id) {
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  QUILLORY_TRY_ASSIGN(auto touched, notes_with_tags_set_modified(conn, tag_ids, now));
  // One change-log row per touched note, with the same time as the note's new modified stamp.
  for (const auto& [note, stack] : touched) {
    QUILLORY_TRY(change_log_insert(conn, note, stack, ChangeOp::upsert, change_fields::tags, device_id, now));
  }
  return now;
}

// Reads the names from the tags table, so it must run while the tags still exist.
Status tags_tombstone_colors(Connection& conn, std::span<const std::string> tag_ids, std::string_view device_id,
                             Timestamp stamp) {
  QUILLORY_TRY_ASSIGN(auto names, names_of(conn, tag_ids));
  const Stamp removal = stamp_new(stamp, device_id);
  for (const auto& name : names) {
    // The key is the folded name, so "Work" and "work" share one tombstone.
    QUILLORY_TRY(shared_tombstone_put(conn, TombstoneKind::tag_color, ascii_lower(name), removal));
  }
  return {};
}

// Stack filters are changed first, then smart stacks through the function the caller passes in.
// Only the latter receives the stamp.
Status tags_retarget_names(Connection& conn, std::span<const std::string> old_names, std::string_view new_name,
                           std::string_view device_id, Timestamp stamp, SmartStackRetarget smart_stacks) {
  QUILLORY_TRY(stacks_retarget_tag_filters(conn, old_names, new_name));
  return smart_stacks(conn, old_names, new_name, stamp_new(stamp, device_id));
}

Result<Tag> store_tag_rename(Connection& conn, std::string_view device_id, std::string_view tag_id,
                             std::string_view new_name, SmartStackRetarget smart_stacks) {
  const std::string name(text_trim_white_space(new_name));
  if (name.empty()) return fail(CoreError::invalid_input("a tag needs a name"));
  // The tag's own id is left out, so changing just the capitals, "work" to "Work", is not refused
  // as taken.
  QUILLORY_TRY_ASSIGN(auto taken, query_row(conn, "SELECT EXISTS(SELECT 1 FROM tags WHERE name = ?1 AND id != ?2)",
                                            {name, tag_id}, rows::bool0));
  if (taken) return fail(CoreError(ErrorCode::tag_exists));
  QUILLORY_TRY_ASSIGN(auto old_name,
                      error_if_no_row(query_row(conn, "SELECT name FROM tags WHERE id = ?1", {tag_id}, rows::text0),
                                      CoreError::not_found()));
  // The comparison is exact, so a change of capitals alone also touches the notes and filters. An
  // unchanged name skips that and advances no stamp.
  if (old_name != name) {
    const std::string ids[] = {std::string(tag_id)};
    QUILLORY_TRY_ASSIGN(auto stamp, tags_touch_notes(conn, ids, device_id));
    const std::string olds[] = {old_name};
    QUILLORY_TRY(tags_retarget_names(conn, olds, name, device_id, stamp, smart_stacks));
  }
  QUILLORY_TRY(exec_changes(conn, "UPDATE tags SET name = ?1 WHERE id = ?2", {name, tag_id}));
  return tag_get(conn, tag_id);
}

Result<Tag> store_tag_rename(const Store& store, std::string_view tag_id, std::string_view new_name,
                             SmartStackRetarget smart_stacks) {
  return store_write(store, [&](Connection& c) {
    return store_tag_rename(c, store.device_id(), tag_id, new_name, smart_stacks);
  });
}

// Checks everything before the first write. An empty source list succeeds without looking at the
// target.
Status store_tag_merge(Connection& conn, std::string_view device_id, std::span<const std::string> source_ids,
                       std::string_view target_id, SmartStackRetarget smart_stacks) {
  if (source_ids.empty()) return {};
  if (std::ranges::find(source_ids, target_id) != source_ids.end()) {
    return fail(CoreError::invalid_input("can't merge a tag into itself"));
  }
  QUILLORY_TRY_ASSIGN(auto target_exists,
                      query_row(conn, "SELECT EXISTS(SELECT 1 FROM tags WHERE id = ?1)", {target_id}, rows::bool0));
  if (!target_exists) return fail(CoreError::not_found());
  const std::string list = sql_placeholders(source_ids.size());
  const std::vector<SqlValue> sources = values_of(source_ids);
  QUILLORY_TRY_ASSIGN(auto found, query_row(conn, "SELECT count(DISTINCT id) FROM tags WHERE id IN (" + list + ")",
                                            sources, rows::i64_0));
  // Repeated ids are counted once on both sides: sources a, a, b need two rows found, not three. A
  // smaller count means some source has no tag.
  const std::set<std::string_view> distinct(source_ids.begin(), source_ids.end());
  if (found != static_cast<std::int64_t>(distinct.size())) return fail(CoreError::not_found());

  // Both names are taken now, because the source tags are gone by the end and the filters need old
  // and new names.
  QUILLORY_TRY_ASSIGN(auto source_names, names_of(conn, source_ids));
  QUILLORY_TRY_ASSIGN(auto target_name,
                      query_row(conn, "SELECT name FROM tags WHERE id = ?1", {target_id}, rows::text0));

  // Only notes carrying a source tag are touched; those with just the target keep their modified
  // time.
  QUILLORY_TRY_ASSIGN(auto stamp, tags_touch_notes(conn, source_ids, device_id));
  QUILLORY_TRY(tags_tombstone_colors(conn, source_ids, device_id, stamp));
  QUILLORY_TRY(tags_retarget_names(conn, source_names, target_name, device_id, stamp, smart_stacks));

  // The target has to come first: in the link insert it is ?1, and SQLite numbers the plain
  // placeholders after it, so two sources bind as ?2 and ?3.
  std::vector<SqlValue> with_target{std::string(target_id)};
  with_target.insert(with_target.end(), source_ids.begin(), source_ids.end());
  // A note carrying many of the merged tags has its full-text row rebuilt
  // once, when its hold goes, not once per link moved.
  for (auto step : {std::pair{"INSERT OR IGNORE INTO fts_tags_held (note_id) SELECT DISTINCT note_id FROM note_tags "
                              "WHERE tag_id IN (",
                              false},
                    std::pair{"INSERT OR IGNORE INTO note_tags (note_id, tag_id) SELECT note_id, ?1 FROM note_tags "
                              "WHERE tag_id IN (",
                              true},
                    std::pair{"DELETE FROM note_tags WHERE tag_id IN (", false},
                    std::pair{"DELETE FROM tags WHERE id IN (", false}}) {
    // The order of the steps matters. Holds come before any link changes, and the target links are
    // selected from the source links, so they are made before those are deleted. OR IGNORE covers
    // a note that already has the target or carries several sources.
    QUILLORY_TRY(exec_changes(conn, std::string(step.first) + list + ")", step.second ? with_target : sources));
  }
  // Clears every hold in the table, not just those placed above, so a caller should keep none of
  // its own across a merge.
  QUILLORY_TRY(exec_changes(conn, "DELETE FROM fts_tags_held", {}));
  return {};
}

Status store_tag_merge(const Store& store, std::span<const std::string> source_ids, std::string_view target_id,
                       SmartStackRetarget smart_stacks) {
  return store_write(store, [&](Connection& c) {
    return store_tag_merge(c, store.device_id(), source_ids, target_id, smart_stacks);
  });
}

// Touching and tombstoning come before the delete, as both need the tag's links or name. Unlike
// rename and merge, this doesn't call tags_retarget_names.
Status store_tag_delete(Connection& conn, std::string_view device_id, std::string_view tag_id) {
  const std::string ids[] = {std::string(tag_id)};
  QUILLORY_TRY_ASSIGN(auto stamp, tags_touch_notes(conn, ids, device_id));
  QUILLORY_TRY(tags_tombstone_colors(conn, ids, device_id, stamp));
  QUILLORY_TRY_ASSIGN(auto deleted, exec_changes(conn, "DELETE FROM tags WHERE id = ?1", {tag_id}));
  // An unknown id is noticed only here; until then it has matched no notes and no names, so no
  // tombstone was written for it.
  if (deleted == 0) return fail(CoreError::not_found());
  return {};
}

Status store_tag_delete(const Store& store, std::string_view tag_id) {
  return store_write(store, [&](Connection& c) { return store_tag_delete(c, store.device_id(), tag_id); });
}

// Colour and stamp change in one statement, and clearing the colour still records a stamp. Notes
// are not touched and nothing goes into the change log.
Result<Tag> store_tag_set_color(Connection& conn, std::string_view device_id, std::string_view tag_id,
                                std::optional<PaperColor> color) {
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  QUILLORY_TRY_ASSIGN(auto changed,
                      exec_changes(conn, "UPDATE tags SET color = ?1, color_stamp = ?2 WHERE id = ?3",
                                   {color_word(color), stamp_to_column_text(stamp_new(now, device_id)), tag_id}));
  if (changed == 0) return fail(CoreError::not_found());
  return tag_get(conn, tag_id);
}

Result<Tag> store_tag_set_color(const Store& store, std::string_view tag_id, std::optional<PaperColor> color) {
  return store_write(store, [&](Connection& c) { return store_tag_set_color(c, store.device_id(), tag_id, color); });
}

// Stores the caller's stamp as given instead of ticking the clock. A name that is empty after
// trimming is ignored with success.
Status tag_color_set_by_name(Connection& conn, std::string_view given_name, std::optional<PaperColor> color,
                             const Stamp& stamp) {
  const std::string name(text_trim_white_space(given_name));
  if (name.empty()) return {};
  const std::string stamp_text = stamp_to_column_text(stamp);
  QUILLORY_TRY_ASSIGN(auto changed, exec_changes(conn, "UPDATE tags SET color = ?1, color_stamp = ?2 WHERE name = ?3",
                                                 {color_word(color), stamp_text, name}));
  // SQLite counts a matched row as changed even when its values stay the same, so 0 means that no
  // tag has this name.
  if (changed != 0) return {};
  // The new tag is made even when color is absent, which keeps the stamp. Its creation time is the
  // current time, separate from that stamp.
  const Timestamp now = time_now_ms();
  QUILLORY_TRY_ASSIGN(auto id, new_ulid_at(now));
  QUILLORY_TRY(exec_changes(conn,
                            "INSERT INTO tags (id, name, color, created_at, color_stamp) VALUES (?1, ?2, ?3, ?4, ?5)",
                            {id, name, color_word(color), time_format_stamp(now), stamp_text}));
  return {};
}

// Clears the stamp as well, unlike setting an absent colour. The name is matched untrimmed, the
// tag itself stays, and a name without a tag is no error.
Status tag_color_clear_by_name(Connection& conn, std::string_view name) {
  QUILLORY_TRY(exec_changes(conn, "UPDATE tags SET color = NULL, color_stamp = NULL WHERE name = ?1", {name}));
  return {};
}

}  // namespace quillory
