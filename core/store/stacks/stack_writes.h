// Writing stacks: create, update, archive, unarchive, reorder, the first stack
// of a new store, and the retargeting of stack filters after a tag rename or
// merge.
//
// Each body runs on the caller's connection inside the caller's write
// transaction and takes one hybrid-clock stamp for everything it writes; all
// its checks come before its first write, and since a refusal rolls the
// transaction back, the row and the clock stay as they were. The Store entries
// run a body in a write transaction of its own with this PC's device id.
//
// Invariants kept here: names are stored trimmed and never empty; no stack is
// ever deleted; at least one stack stays active. No change-log row is written:
// sync learns of a stack's own changes from its per-field stamp columns.
// Lock order: an update that changes the sync choice takes the stack's lock
// before the connection lock (store_stack_update's Store entry does so).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/store/records/stack_record.h"
#include "core/store/store.h"

namespace quillory {

// A theme a stack may be given: a core theme, a catalog theme added on this
// PC, or (with a themes folder) an installed theme folder; else `invalid_input`
// "that theme is not installed".
[[nodiscard]] Status stack_theme_check_installed(Connection& conn, const std::optional<std::filesystem::path>& themes_dir,
                                                 std::string_view theme);

// A uniformly chosen element, or none for an empty list.
[[nodiscard]] std::optional<PaperColor> slice_pick_random(std::span<const PaperColor> colors);

// Two tag names are the same when they have the same length and equal bytes
// once A-Z are folded to a-z (other letters compare exactly).
[[nodiscard]] bool tag_name_ascii_equal(std::string_view a, std::string_view b);

// Create. Without a colour the new stack gets one at random, never the colour
// of the last active tab. The themes folder is absent for the text import,
// which may also give the id it chose ahead for notes it wrote before.
[[nodiscard]] Result<Stack> store_stack_insert(Connection& conn, std::string_view device_id,
                                               const std::optional<std::filesystem::path>& themes_dir,
                                               const NewStack& new_stack,
                                               std::optional<std::string_view> id = std::nullopt);
[[nodiscard]] Result<Stack> store_stack_insert(const Store& store, const NewStack& new_stack);

// Update the fields the patch names; modified_at always moves.
[[nodiscard]] Result<Stack> store_stack_update(Connection& conn, std::string_view device_id,
                                               const std::optional<std::filesystem::path>& themes_dir,
                                               std::string_view id, const StackPatch& patch);
[[nodiscard]] Result<Stack> store_stack_update(const Store& store, std::string_view id, const StackPatch& patch);

// Archive (an archived stack is answered unchanged; the last active stack is
// refused) and bring back.
[[nodiscard]] Result<Stack> store_stack_archive(Connection& conn, std::string_view id);
[[nodiscard]] Result<Stack> store_stack_archive(const Store& store, std::string_view id);
[[nodiscard]] Result<Stack> store_stack_unarchive(Connection& conn, std::string_view id);
[[nodiscard]] Result<Stack> store_stack_unarchive(const Store& store, std::string_view id);

// New tab order: exactly the active stacks, each once; they get sorts 0, 1, 2 ...
[[nodiscard]] Status store_stack_reorder(Connection& conn, std::span<const std::string> ids);
[[nodiscard]] Status store_stack_reorder(const Store& store, std::span<const std::string> ids);

// A store without any stack (archived ones count) gets "Random" in yellow.
// The connection form runs its own transaction: for store opening, before any
// other user of the connection exists.
[[nodiscard]] Status stacks_ensure_default(Connection& conn, std::string_view device_id);
[[nodiscard]] Status stacks_ensure_default(const Store& store);

// Inside a tag rename or merge: stacks filtered on one of the old names are
// filtered on the new one, or lose their tag when it fails the short-name rule.
// Stamps and modified_at stay.
[[nodiscard]] Status stacks_retarget_tag_filters(Connection& conn, std::span<const std::string> old_names,
                                                 std::string_view new_name);

}  // namespace quillory
