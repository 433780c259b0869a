/*
 * Keeps the smart stacks as one JSON list that is loaded whole, changed in memory and written back
 * whole. Loading validates every entry with the rule that also guards the page's input, so a
 * change starts from a list that passed. Local saves and removals draw a stamp from the store's
 * clock inside their write transaction, whereas the merge functions keep the remote entry as it
 * came and leave stamps and tombstones alone.
 */
#include "core/smart_stacks/smart_stack_store.h"

#include <algorithm>
#include <utility>

#include "core/store/clock.h"
#include "core/detection/unicode_scan.h"
#include "core/store/settings_table.h"
#include "core/store/query.h"
#include "core/store/tags/shared_tombstones.h"
#include "core/text/unicode.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

using smart_stacks::Stored;

constexpr std::size_t kMaxNameChars = 80;
constexpr std::size_t kMaxListBytes = 32768;
// A fresh id is the 6-byte prefix and a 26-character ULID, 32 bytes in all; ids from other PCs
// need only fit this range.
constexpr std::size_t kMinIdBytes = 6;
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::string_view kIdPrefix = "smart-";

// Works on code points, not bytes: "À" is C3 80 in UTF-8, and its second byte alone would look
// like a control character. The text must already be valid UTF-8.
bool has_control_character(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const detect::Decoded d = detect::utf8_decode(text, at);
    if (d.cp <= 0x1F || (d.cp >= 0x7F && d.cp <= 0x9F)) return true;
    at += d.len;
  }
  return false;
}

// The trimmed name, or none when it breaks the name rule.
std::optional<std::string_view> valid_name(std::string_view name) {
  if (!text_utf8_valid(name)) return std::nullopt;
  const std::string_view trimmed = text_trim_white_space(name);
  // The limit counts Unicode scalars after trimming, so 80 accented letters with spaces around
  // them still pass.
  if (trimmed.empty() || text_scalar_count(trimmed) > kMaxNameChars || has_control_character(trimmed)) {
    return std::nullopt;
  }
  // The view points into the caller's text and must not outlive it.
  return trimmed;
}

bool valid_id(std::string_view id) {
  return id.size() >= kMinIdBytes && id.size() <= kMaxIdBytes && id.starts_with(kIdPrefix);
}

// Drops the id and stamp so that stored and remote entries can go through the same validation as
// input from the page.
SmartStackInput input_of(const SmartStack& s) { return {s.name, s.filter, s.period, s.sort, s.view, s.tag}; }

Result<Stamp> new_stamp(Connection& conn, std::string_view device) {
  QUILLORY_TRY_ASSIGN(auto tick, clock_tick(conn));
  return stamp_new(tick, device);
}

// Returns the first match or list.end(); the iterator holds only until the list is changed.
auto find_entry(std::vector<Stored>& list, std::string_view id) {
  return std::ranges::find_if(list, [&](const Stored& e) { return e.stack.id == id; });
}

}  // namespace

CoreError smart_stack_invalid() { return CoreError::invalid_input("invalid smart stack"); }

Status smart_stack_validate(const SmartStackInput& input) {
  if (!valid_name(input.name)) return fail(smart_stack_invalid());
  if (input.filter == StreamFilter::archived || input.filter == StreamFilter::trash) return fail(smart_stack_invalid());
  if (input.sort == StreamSort::manual) return fail(smart_stack_invalid());
  if (input.tag && !text_short_name_valid(*input.tag)) return fail(smart_stack_invalid());
  return {};
}

Result<std::vector<Stored>> smart_stacks_load(Connection& conn) {
  // Asking for one byte past the limit tells a full list from an oversized one: 32,768 bytes pass,
  // while a longer value comes back as 32,769 and is refused below.
  QUILLORY_TRY_ASSIGN(auto stored, settings_read_prefix(conn, "smart_stacks", kMaxListBytes + 1));
  // A missing row or a null is simply an empty list, not an error.
  if (!stored || stored->is_null()) return std::vector<Stored>{};
  const std::string* text = stored->as_text();
  if (text == nullptr || text->size() > kMaxListBytes) return fail(smart_stack_invalid());

  auto list = json_parse_smart_stack_list(*text);
  if (!list || list->size() > kSmartStacksMax) return fail(smart_stack_invalid());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const SmartStack& s = (*list)[i].stack;
    if (!valid_id(s.id)) return fail(smart_stack_invalid());
    // Each id is compared with the entries before it. Repeats are refused because find_entry would
    // only ever reach the first of them.
    const bool repeated = std::any_of(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(i),
                                      [&](const Stored& earlier) { return earlier.stack.id == s.id; });
    if (repeated) return fail(smart_stack_invalid());
    if (!smart_stack_validate(input_of(s))) return fail(smart_stack_invalid());
  }
  return std::move(*list);
}

Status smart_stacks_write(Connection& conn, const std::vector<Stored>& list) {
  std::string text;
  json_write_smart_stack_list(list, text);
  return settings_put_json(conn, "smart_stacks", text);
}

Result<std::vector<Stored>> smart_stack_list(const Store& store) {
  return store_read(store, [](Connection& conn) { return smart_stacks_load(conn); });
}

Result<Stored> smart_stack_upsert(const Store& store, const std::optional<std::string>& id,
                                  const SmartStackInput& input) {
  // Checked before the transaction opens, which is also what allows valid_name's result to be
  // dereferenced without a test further down.
  QUILLORY_TRY(smart_stack_validate(input));
  return store_write(store, [&](Connection& conn) -> Result<Stored> {
    QUILLORY_TRY_ASSIGN(auto list, smart_stacks_load(conn));

    // list.end() stands for "append"; the list is not touched until the entry is complete, so the
    // iterator stays usable.
    auto found = list.end();
    std::string entry_id;
    if (id) {
      found = find_entry(list, *id);
      if (found == list.end()) return fail(smart_stack_invalid());
      entry_id = *id;
    } else {
      // Only a new entry needs room; with 32 stored, replacing one still works.
      if (list.size() >= kSmartStacksMax) return fail(smart_stack_invalid());
      QUILLORY_TRY_ASSIGN(auto ulid, new_ulid_at(time_now_ms()));
      entry_id = std::string(kIdPrefix) + ulid;
    }

    QUILLORY_TRY_ASSIGN(auto stamp, new_stamp(conn, store.device_id()));
    Stored entry;
    // The trimmed name is what gets stored, so " Work " is saved as "Work", and the tag is stored
    // in the form the short-name check returns.
    entry.stack = SmartStack{.id = std::move(entry_id),
                             .name = std::string(*valid_name(input.name)),
                             .filter = input.filter,
                             .period = input.period,
                             .sort = input.sort,
                             .view = input.view,
                             .tag = input.tag ? text_short_name_valid(*input.tag) : std::nullopt};
    entry.stamp = std::move(stamp);

    if (found != list.end()) {
      *found = entry;
    } else {
      list.push_back(entry);
    }
    QUILLORY_TRY(smart_stacks_write(conn, list));
    return entry;
  });
}

Status smart_stack_delete(const Store& store, std::string_view id) {
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(auto list, smart_stacks_load(conn));
    auto found = find_entry(list, id);
    if (found == list.end()) return fail(smart_stack_invalid());
    list.erase(found);
    QUILLORY_TRY(smart_stacks_write(conn, list));
    // Shares the transaction with the list write, so the entry cannot vanish without the tombstone
    // that tells the other PCs. An unknown id has already returned and takes no tick.
    QUILLORY_TRY_ASSIGN(auto stamp, new_stamp(conn, store.device_id()));
    return shared_tombstone_put(conn, TombstoneKind::smart_stack, id, stamp);
  });
}

Result<bool> smart_stacks_merge_remote(Connection& conn, const Stored& remote) {
  // An unacceptable entry answers false rather than an error, which lets the caller tell it from a
  // failed read or write.
  if (!valid_id(remote.stack.id) || !smart_stack_validate(input_of(remote.stack))) return false;
  QUILLORY_TRY_ASSIGN(auto list, smart_stacks_load(conn));
  // Stamps are not compared here, so the caller must already have picked the winner; a known id is
  // replaced even when the list is full.
  if (auto found = find_entry(list, remote.stack.id); found != list.end()) {
    *found = remote;
  } else if (list.size() >= kSmartStacksMax) {
    return false;
  } else {
    list.push_back(remote);
  }
  QUILLORY_TRY(smart_stacks_write(conn, list));
  return true;
}

Status smart_stacks_merge_remote_removals(Connection& conn, std::string_view id) {
  QUILLORY_TRY_ASSIGN(auto list, smart_stacks_load(conn));
  const auto removed = std::erase_if(list, [&](const Stored& e) { return e.stack.id == id; });
  // Applying the same removal again finds nothing and leaves the stored row unwritten.
  if (removed == 0) return {};
  return smart_stacks_write(conn, list);
}

}  // namespace quillory
