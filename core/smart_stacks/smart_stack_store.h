// The user's smart stacks: the one stored list (settings key "smart_stacks",
// at most 32 entries in the order they were added, at most 32,768 bytes of
// JSON), its validation, and the changes made to it here and by other PCs.
//
// Every local change stamps the entry it touches with a tick of the store's
// hybrid clock and this PC's device id; a removal leaves a tombstone in
// shared_tombstones so the shared sync file can tell the other PCs. A stored
// list that fails validation (too long, damaged JSON, one bad entry) is never
// repaired or partly used: everything that reads it fails with "invalid smart
// stack" until the row is replaced.
//
// The Connection functions run on the caller's connection under the store's
// connection lock (the merges inside the caller's sync transaction); the Store
// functions take the lock themselves, saving and removing as one
// BEGIN IMMEDIATE transaction each. (Keeping entries on the right tag when tags
// are renamed or merged: smart_stack_tags.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/settings/smart_stack.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

inline constexpr std::size_t kSmartStacksMax = 32;

// What the page sends to save a smart stack.
struct SmartStackInput {
  std::string name;
  StreamFilter filter = StreamFilter::all;
  SmartPeriod period = SmartPeriod::anytime;
  StreamSort sort = StreamSort::newest;
  StackView view = StackView::stream;
  std::optional<std::string> tag = std::nullopt;

  bool operator==(const SmartStackInput&) const = default;
};

// The one error of every rule here: `invalid_input` "invalid smart stack".
[[nodiscard]] CoreError smart_stack_invalid();

// Name trimmed, 1 to 80 characters, no control character; filter neither
// archived nor trash; sort not manual; a tag, when given, passing the
// short-name rule.
[[nodiscard]] Status smart_stack_validate(const SmartStackInput& input);

[[nodiscard]] Result<std::vector<smart_stacks::Stored>> smart_stacks_load(Connection& conn);
[[nodiscard]] Status smart_stacks_write(Connection& conn, const std::vector<smart_stacks::Stored>& list);

// The stored list, read under the connection lock.
[[nodiscard]] Result<std::vector<smart_stacks::Stored>> smart_stack_list(const Store& store);

// Replaces the entry with `id` in place, or (without an id) appends a new one
// with a fresh "smart-" id; answers the saved entry. The input is validated
// first, so nothing invalid is ever stored.
[[nodiscard]] Result<smart_stacks::Stored> smart_stack_upsert(const Store& store, const std::optional<std::string>& id,
                                                              const SmartStackInput& input);

// Removes the entry and records its tombstone, in one transaction.
[[nodiscard]] Status smart_stack_delete(const Store& store, std::string_view id);

// Applies another PC's entry (already chosen by stamp); false when the entry
// is not acceptable here or the list is full.
[[nodiscard]] Result<bool> smart_stacks_merge_remote(Connection& conn, const smart_stacks::Stored& remote);

// Applies another PC's removal of `id`.
[[nodiscard]] Status smart_stacks_merge_remote_removals(Connection& conn, std::string_view id);

}  // namespace quillory
