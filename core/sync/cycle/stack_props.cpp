/*
 * Reads a stack's five stamped properties from its row and merges another PC's into them. Remote
 * fields are first cut down to what the row can hold, then their stamps advance the clock, and the
 * merge result is compared with the local fields one by one. Reading, merging and writing share
 * one write transaction, so a local edit cannot slip in between and be overwritten.
 */
#include "core/sync/cycle/stack_props.h"

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stack_stamped_fields.h"
#include "core/sync/cycle/stack_merge.h"
#include "core/sync/stamped.h"
#include "core/text/unicode.h"
#include "core/themes/ids/theme_ids.h"

namespace quillory {

namespace {

// A null column and one that does not read as text both count as no stamp, so a damaged stamp does
// not make the whole row unreadable.
std::optional<Stamp> stamp_column(const Row& r, int i) {
  auto text = r.lenient_text(i);
  if (!text || !*text) return std::nullopt;
  return stamp_from_json(**text);
}

SqlValue stamp_value(const std::optional<Stamp>& s) { return stamp_to_column_text(s); }

// The stamp counts as much as the value. If both sides have the name "A" but the remote stamp is
// later, the field differs: the later stamp is stored and the apply answers true, although the
// name reads the same.
template <class T>
bool same_field(const Stamped<T>& a, const Stamped<T>& b) {
  const bool stamps_equal = (!a.stamp && !b.stamp) || (a.stamp && b.stamp && stamp_eq(*a.stamp, *b.stamp));
  return stamps_equal && a.value == b.value && a.other == b.other;
}

}  // namespace

Result<StackFields> sync_stack_props_read(Connection& conn, std::string_view stack_id) {
  return error_if_no_row(
      kept_row(conn,
                "SELECT name, name_stamp, color, color_stamp, theme, theme_stamp, view, view_stamp, claude, "
                "claude_stamp FROM stacks WHERE id = ?1",
                {stack_id},
                [](const Row& r) -> SqlResult<StackFields> {
                  StackFields f;
                  QUILLORY_TRY_ASSIGN(auto name, r.text(0));
                  f.name = {stamp_column(r, 1), std::move(name), {}};
                  QUILLORY_TRY_ASSIGN(auto color, r.opt_word<PaperColor>(2, enum_from_name<PaperColor>));
                  f.color = {stamp_column(r, 3), color, {}};
                  QUILLORY_TRY_ASSIGN(auto theme, r.lenient_text(4));
                  f.theme = {stamp_column(r, 5), theme, {}};
                  QUILLORY_TRY_ASSIGN(auto view, r.word<StackView>(6, enum_from_name<StackView>));
                  f.view = {stamp_column(r, 7), view, {}};
                  QUILLORY_TRY_ASSIGN(auto claude, r.i64(8));
                  // Any stored number other than 1 reads as off.
                  f.claude = {stamp_column(r, 9), claude == 1, {}};
                  return f;
                }),
      CoreError::not_found());
}

Result<StackFields> store_read_stack_fields(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) { return sync_stack_props_read(c, stack_id); });
}

StackFields sync_stack_props_from_remote(StackFields remote) {
  // Trimmed before the merge, so that " Work " is compared and stored as "Work".
  remote.name.value = std::string(text_trim_white_space(remote.name.value));
  // The stamp goes along with the bad theme. Were it kept, an empty theme with a late stamp could
  // win and wipe out a good local one.
  if (remote.theme.value && !theme_id_is_valid(*remote.theme.value)) remote.theme = {};
  // The stacks row has no room for a field's other members; kept, they would
  // make every pass see a change it can never store.
  remote.name.other.clear();
  remote.color.other.clear();
  remote.theme.other.clear();
  remote.view.other.clear();
  remote.claude.other.clear();
  return remote;
}

Result<bool> sync_stack_props_apply(const Store& store, const StackFields& remote_fields, std::string_view stack_id) {
  const StackFields remote = sync_stack_props_from_remote(remote_fields);
  return store_write(store, [&](Connection& c) -> Result<bool> {
    // All five stamps are observed, also those of fields that go on to lose, so that a later edit
    // here gets a stamp after everything seen from the other PC.
    for (const auto* stamp : {&remote.name.stamp, &remote.color.stamp, &remote.theme.stamp, &remote.view.stamp,
                               &remote.claude.stamp}) {
      if (*stamp) QUILLORY_TRY(clock_observe(c, (*stamp)->hlc));
    }
    QUILLORY_TRY_ASSIGN(auto local, sync_stack_props_read(c, stack_id));
    const StackFields merged = merge_stack_fields(local, remote);
    bool changed = false;
    // Value and stamp are written together, here and for the four fields below; a value under its
    // old stamp would be weighed wrongly in the next merge.
    if (!same_field(merged.name, local.name)) {
      changed = true;
      QUILLORY_TRY(stack_set_field(c, stack_id, StackStampedField::name, merged.name.value,
                                   stamp_value(merged.name.stamp)));
    }
    if (!same_field(merged.color, local.color)) {
      changed = true;
      // Stays empty when the winning side has no color, which clears the stored one.
      std::optional<std::string> word;
      if (merged.color.value) word = std::string(enum_name(*merged.color.value));
      QUILLORY_TRY(stack_set_field(c, stack_id, StackStampedField::color, word, stamp_value(merged.color.stamp)));
    }
    if (!same_field(merged.theme, local.theme)) {
      changed = true;
      QUILLORY_TRY(stack_set_field(c, stack_id, StackStampedField::theme, merged.theme.value,
                                   stamp_value(merged.theme.stamp)));
    }
    if (!same_field(merged.view, local.view)) {
      changed = true;
      QUILLORY_TRY(stack_set_field(c, stack_id, StackStampedField::view, enum_name(merged.view.value),
                                   stamp_value(merged.view.stamp)));
    }
    if (!same_field(merged.claude, local.claude)) {
      changed = true;
      QUILLORY_TRY(stack_set_field(c, stack_id, StackStampedField::claude, std::int64_t{merged.claude.value ? 1 : 0},
                                   stamp_value(merged.claude.stamp)));
    }
    return changed;
  });
}

}  // namespace quillory
