/*
 * Checks stack edits and turns them into SQL on the stacks table. The Store overloads mostly wrap
 * a Connection overload in store_write, which supplies the transaction; the default stack is the
 * exception and opens its own. Within a body the usual path is check, tick the clock, write, then
 * read the row back through store_stack_get, so callers receive what was really stored. The tick
 * gives both the time text and, with the device id, the stamp put beside each synced field.
 * Because some checks run after the tick, a refused call relies on its transaction being rolled
 * back.
 */
#include "core/store/stacks/stack_writes.h"

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

#include "core/store/clock.h"
#include "core/json/json_read.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/records/stamp_json.h"
#include "core/store/settings_table.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stack_stamped_fields.h"
#include "core/store/stacks/sync_stack_changes.h"
#include "core/themes/ids/theme_ids.h"
#include "core/text/unicode.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

constexpr const char* kNeedsName = "a stack needs a name";
constexpr const char* kThemeNotInstalled = "that theme is not installed";
constexpr const char* kTagFilterNeedsName = "a tag filter needs a tag's name";
constexpr const char* kLastStack = "can't archive the last stack";
constexpr const char* kReorderTwice = "stack_reorder was given the same stack id twice: ";
constexpr const char* kReorderExact =
    "stack_reorder must be given exactly the currently active stacks, no more and no fewer";

// Hands back how many rows the statement changed, which is how unarchive tells an unknown id from
// a known one.
Result<std::int64_t> run_count(Connection& conn, std::string_view sql, Params params) {
  return core_result(execute(conn, sql, params));
}

std::optional<std::string> color_word(const std::optional<PaperColor>& c) {
  if (!c) return std::nullopt;
  return std::string(enum_name(*c));
}

}  // namespace

// Tries the cheapest source first: core ids need no lookup, the catalog needs one settings read,
// and the folder check comes last. Without a themes folder, a theme that exists only as a folder
// is refused.
Status stack_theme_check_installed(Connection& conn, const std::optional<std::filesystem::path>& themes_dir,
                                   std::string_view theme) {
  if (theme_is_core(theme)) return {};
  QUILLORY_TRY_ASSIGN(auto stored, settings_read_value(conn, "catalog_themes"));
  const std::vector<std::string> catalog = theme_catalog_ids(stored);
  if (std::ranges::find(catalog, theme) != catalog.end()) return {};
  if (themes_dir && theme_is_installed(*themes_dir, theme)) return {};
  return fail(CoreError::invalid_input(kThemeNotInstalled));
}

std::optional<PaperColor> slice_pick_random(std::span<const PaperColor> colors) {
  if (colors.empty()) return std::nullopt;
  // One generator per thread, seeded once, so concurrent callers share no generator state and need
  // no lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, colors.size() - 1);
  return colors[pick(generator)];
}

// Compares bytes, so "WORK" equals "work" but "É" differs from "é": their UTF-8 bytes lie outside
// A-Z and are not folded.
bool tag_name_ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

Result<Stack> store_stack_insert(Connection& conn, std::string_view device_id,
                                 const std::optional<std::filesystem::path>& themes_dir, const NewStack& new_stack,
                                 std::optional<std::string_view> chosen_id) {
  const std::string name(text_trim_white_space(new_stack.name));
  if (name.empty()) return fail(CoreError::invalid_input(kNeedsName));
  if (new_stack.theme) {
    QUILLORY_TRY(stack_theme_check_installed(conn, themes_dir, *new_stack.theme));
  }
  // The tick waits until name and theme have passed. Id, time text and stamp all derive from this
  // one value.
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  const std::string stamp = stamp_to_column_text(stamp_new(now, device_id));
  std::string id(chosen_id.value_or(""));
  if (!chosen_id) {
    QUILLORY_TRY_ASSIGN(id, new_ulid_at(now));
  }
  // Archived stacks count towards the maximum: with A at 0 and an archived B at 1, the next stack
  // gets 2 and cannot collide with B when it returns.
  QUILLORY_TRY_ASSIGN(auto max_sort, stacks_max_sort(conn));

  std::optional<PaperColor> color = new_stack.color;
  if (!color) {
    // The result is optional twice: the outer level is empty when there is no active stack, the
    // inner one when the last tab has no colour. Both collapse to "nothing to avoid".
    QUILLORY_TRY_ASSIGN(
        auto last, absent_if_no_row(query_row(
                       conn, "SELECT color FROM stacks WHERE archived_at IS NULL ORDER BY sort DESC, id DESC LIMIT 1",
                       {}, [](const Row& r) { return column_opt_paper_color(r, 0); })));
    const std::optional<PaperColor> avoid = last ? *last : std::nullopt;
    std::vector<PaperColor> candidates;
    // The cast relies on the PaperColor values running from 0 in the same order as enum_names.
    for (std::size_t i = 0; i < enum_names<PaperColor>().size(); ++i) {
      const auto c = static_cast<PaperColor>(i);
      // An empty avoid is unequal to every colour, so then no candidate is left out.
      if (c != avoid) candidates.push_back(c);
    }
    color = slice_pick_random(candidates);
  }

  // ?6 fills both created_at and modified_at, and ?7 all four stamps, so a new row starts with
  // equal times and equal stamps. claude and claude_stamp are not listed and keep their column
  // defaults.
  QUILLORY_TRY(exec(conn,
                    "INSERT INTO stacks (id, name, color, sort, theme, view, sync, filters, created_at, modified_at, "
                    "name_stamp, color_stamp, theme_stamp, view_stamp) VALUES (?1, ?2, ?3, ?4, ?5, 'stream', 'off', "
                    "'{}', ?6, ?6, ?7, ?7, ?7, ?7)",
                    {id, name, color_word(color), max_sort + 1.0, new_stack.theme, time_format_stamp(now), stamp}));
  return store_stack_get(conn, id);
}

Result<Stack> store_stack_insert(const Store& store, const NewStack& new_stack) {
  const auto themes = std::optional<std::filesystem::path>(store_themes_dir(store));
  return store_write(store,
                     [&](Connection& c) { return store_stack_insert(c, store.device_id(), themes, new_stack); });
}

// Works in two phases: everything that can be judged from the patch is checked and normalised
// first, then each field present is written with the shared stamp. A field absent from the patch
// keeps both its value and its old stamp, which lets a merge weigh fields separately.
Result<Stack> store_stack_update(Connection& conn, std::string_view device_id,
                                 const std::optional<std::filesystem::path>& themes_dir, std::string_view id,
                                 const StackPatch& patch) {
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  const std::string stamp = stamp_to_column_text(stamp_new(now, device_id));
  QUILLORY_TRY_ASSIGN(auto exists, store_stack_exists(conn, id));
  if (!exists) return fail(CoreError::not_found());

  // A theme patch has two levels: present with a value sets the theme and needs the check, present
  // without one clears it and has nothing to check.
  if (patch.theme && patch.theme->value) {
    QUILLORY_TRY(stack_theme_check_installed(conn, themes_dir, *patch.theme->value));
  }
  std::optional<StackFilters> filters = patch.filters;
  if (filters && filters->tag) {
    // The tag is replaced by its normalised form, so "  Home " is stored as "Home"; a name that
    // breaks the rule comes back empty and is refused.
    filters->tag = text_short_name_valid(*filters->tag);
    if (!filters->tag) return fail(CoreError::invalid_input(kTagFilterNeedsName));
  }
  std::optional<std::string> name;
  if (patch.name) {
    name = std::string(text_trim_white_space(*patch.name));
    if (name->empty()) return fail(CoreError::invalid_input(kNeedsName));
  }

  if (name) {
    QUILLORY_TRY(stack_set_field(conn, id, StackStampedField::name, *name, stamp));
  }
  if (patch.color) {
    QUILLORY_TRY(stack_set_field(conn, id, StackStampedField::color, color_word(patch.color->value), stamp));
  }
  if (patch.theme) {
    QUILLORY_TRY(stack_set_field(conn, id, StackStampedField::theme, patch.theme->value, stamp));
  }
  if (patch.view) {
    QUILLORY_TRY(stack_set_field(conn, id, StackStampedField::view, enum_name(*patch.view), stamp));
  }
  if (patch.sync) {
    // The old choice must be read before the UPDATE overwrites it, since the bookkeeping step
    // decides by comparing old and new.
    QUILLORY_TRY_ASSIGN(auto old_sync, store_stack_sync(conn, id));
    if (!old_sync) return fail(CoreError::not_found());
    QUILLORY_TRY(exec(conn, "UPDATE stacks SET sync = ?1 WHERE id = ?2", {enum_name(*patch.sync), id}));
    QUILLORY_TRY(sync_stack_sync_changed(conn, id, *old_sync, *patch.sync));
  }
  if (filters) {
    QUILLORY_TRY_ASSIGN(auto stored, error_if_no_row(query_row(conn, "SELECT filters FROM stacks WHERE id = ?1", {id},
                                                               [](const Row& r) { return r.lenient_text(0); }),
                                                     CoreError::not_found()));
    const std::string merged = stack_filters_merge_text(stored ? std::string_view(*stored) : "", *filters);
    QUILLORY_TRY(exec(conn, "UPDATE stacks SET filters = ?1 WHERE id = ?2", {merged, id}));
  }
  if (patch.claude) {
    QUILLORY_TRY(stack_set_field(conn, id, StackStampedField::claude, std::int64_t{*patch.claude ? 1 : 0}, stamp));
  }
  // Runs even for an empty patch, with the same clock value the field stamps were made from.
  QUILLORY_TRY(exec(conn, "UPDATE stacks SET modified_at = ?1 WHERE id = ?2", {time_format_stamp(now), id}));
  return store_stack_get(conn, id);
}

Result<Stack> store_stack_update(const Store& store, std::string_view id, const StackPatch& patch) {
  const auto themes = std::optional<std::filesystem::path>(store_themes_dir(store));
  auto body = [&](Connection& c) { return store_stack_update(c, store.device_id(), themes, id, patch); };
  if (!patch.sync) return store_write(store, body);
  // A sync pass of this stack must never run while its sync choice changes.
  auto lock = store_stack_lock(store, id);
  // Held across the whole transaction, commit included, and taken before store_write locks the
  // connection. Taking the two in the other order could deadlock with a thread that already holds
  // the stack's lock and wants the connection.
  std::unique_lock held(*lock);
  return store_write(store, body);
}

Result<Stack> store_stack_archive(Connection& conn, std::string_view id) {
  auto stack = store_stack_get(conn, id);
  if (!stack) return stack;
  // Returning before the tick keeps the first archived_at and modified_at when the call is
  // repeated.
  if (stack->archived_at) return stack;
  QUILLORY_TRY_ASSIGN(auto active,
                      query_row_count_no_params(conn, "SELECT count(*) FROM stacks WHERE archived_at IS NULL"));
  // The stack is known to be active here, so it is part of the count: 1 means it is the only one
  // left.
  if (active <= 1) return fail(CoreError::invalid_input(kLastStack));
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  QUILLORY_TRY(
      exec(conn, "UPDATE stacks SET archived_at = ?1, modified_at = ?1 WHERE id = ?2", {time_format_stamp(now), id}));
  return store_stack_get(conn, id);
}

Result<Stack> store_stack_archive(const Store& store, std::string_view id) {
  return store_write(store, [&](Connection& c) { return store_stack_archive(c, id); });
}

Result<Stack> store_stack_unarchive(Connection& conn, std::string_view id) {
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  // The row is not asked whether it was archived, so an active stack merely gets a new
  // modified_at. sort is left alone, and a changed count of 0 means the id is unknown.
  QUILLORY_TRY_ASSIGN(auto changed,
                      run_count(conn, "UPDATE stacks SET archived_at = NULL, modified_at = ?1 WHERE id = ?2",
                                {time_format_stamp(now), id}));
  if (changed == 0) return fail(CoreError::not_found());
  return store_stack_get(conn, id);
}

Result<Stack> store_stack_unarchive(const Store& store, std::string_view id) {
  return store_write(store, [&](Connection& c) { return store_stack_unarchive(c, id); });
}

Status store_stack_reorder(Connection& conn, std::span<const std::string> ids) {
  // The set holds views into the caller's strings, which must outlive it. Refusing duplicates here
  // also makes its size equal to the length of ids, which the comparison below needs.
  std::unordered_set<std::string_view> given;
  for (const auto& id : ids) {
    if (!given.insert(id).second) return fail(CoreError::invalid_input(kReorderTwice + id));
  }
  QUILLORY_TRY_ASSIGN(auto active,
                      query_rows(conn, "SELECT id FROM stacks WHERE archived_at IS NULL", {}, rows::text0));
  const std::unordered_set<std::string_view> active_set(active.begin(), active.end());
  // Equal sizes plus every given id being active means the two sets are the same. With A, B and C
  // active, {A, B} fails on size and {A, B, unknown} fails on membership.
  const bool exact = active_set.size() == given.size() &&
                     std::ranges::all_of(given, [&](std::string_view id) { return active_set.contains(id); });
  if (!exact) return fail(CoreError::invalid_input(kReorderExact));
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  const std::string when = time_format_stamp(now);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The position becomes the sort, so {C, A, B} gets 0, 1 and 2. Archived stacks keep their old
    // sort and may then share a number with an active one; the list breaks such ties by id.
    if (Status ok = exec(conn, "UPDATE stacks SET sort = ?1, modified_at = ?2 WHERE id = ?3",
                        {static_cast<double>(i), when, ids[i]});
        !ok) {
      return ok;
    }
  }
  return {};
}

Status store_stack_reorder(const Store& store, std::span<const std::string> ids) {
  return store_write(store, [&](Connection& c) { return store_stack_reorder(c, ids); });
}

Status stacks_ensure_default(Connection& conn, std::string_view device_id) {
  // BEGIN IMMEDIATE takes SQLite's write lock before the count, so no other connection can insert
  // a stack between the count and the INSERT.
  QUILLORY_TRY(conn.begin_immediate());
  auto body = [&]() -> Status {
    QUILLORY_TRY_ASSIGN(auto count, query_row_count_no_params(conn, "SELECT count(*) FROM stacks"));
    if (count != 0) return {};
    QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
    QUILLORY_TRY_ASSIGN(auto id, new_ulid_at(now));
    return exec(conn,
                "INSERT INTO stacks (id, name, color, sort, view, sync, filters, created_at, modified_at, name_stamp, "
                "color_stamp, theme_stamp, view_stamp) VALUES (?1, 'Random', 'yellow', 0, 'stream', 'off', '{}', ?2, "
                "?2, ?3, ?3, ?3, ?3)",
                {id, time_format_stamp(now), stamp_to_column_text(stamp_new(now, device_id))});
  };
  // The body only reports success or failure; ending the transaction is left to the code below, so
  // its early returns cannot leave one open. With stacks present, an empty transaction is
  // committed.
  Status done = body();
  if (!done) {
    (void)conn.rollback();
    return done;
  }
  if (auto committed = conn.commit(); !committed) {
    (void)conn.rollback();
    return fail(core_error_from_sqlite(std::move(committed.error())));
  }
  return {};
}

Status stacks_ensure_default(const Store& store) {
  // Locks the connection directly instead of using store_write, because the body begins its own
  // transaction and SQLite does not nest BEGIN. The guard keeps the lock until the body has
  // returned.
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  return stacks_ensure_default(guard.connection(), store.device_id());
}

// Loads all stacks first, archived ones included, then rewrites only those whose tag matches an
// old name.
Status stacks_retarget_tag_filters(Connection& conn, std::span<const std::string> old_names,
                                   std::string_view new_name) {
  if (old_names.empty()) return {};
  struct Row2 {
    std::string id;
    std::string filters;
  };
  QUILLORY_TRY_ASSIGN(auto stacks,
                      query_rows(conn, "SELECT id, filters FROM stacks", {}, [](const Row& r) -> SqlResult<Row2> {
                        QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                        QUILLORY_TRY_ASSIGN(auto filters, r.lenient_text(1));
                        return Row2{std::move(id), filters.value_or(std::string())};
                      }));
  const std::optional<std::string> replacement = text_short_name_valid(new_name);
  for (const auto& s : stacks) {
    // Matching uses the decoded filters, while the edit below works on the raw JSON, so members
    // the decoder does not know are kept.
    const StackFilters current = stack_filters_from_text(s.filters);
    if (!current.tag) continue;
    const bool matches =
        std::ranges::any_of(old_names, [&](const std::string& old) { return tag_name_ascii_equal(*current.tag, old); });
    if (!matches) continue;
    auto object = json_parse_value(s.filters);
    nlohmann::json filters = object && object->is_object() ? std::move(*object) : nlohmann::json::object();
    if (replacement) {
      filters["tag"] = *replacement;
    } else {
      filters.erase("tag");
    }
    QUILLORY_TRY(exec(conn, "UPDATE stacks SET filters = ?1 WHERE id = ?2", {json_write_value(filters), s.id}));
  }
  return {};
}

}  // namespace quillory
