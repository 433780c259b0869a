/*
 * Stores and checks the settings by which sync tells this PC from others. A changed machine tag
 * and a direct request for a new id both go through `sync_device_id_renew` inside one write
 * transaction, and only after it succeeds is the store's in-memory id replaced. A failure thus
 * leaves the old id in both places. Device names take a separate path and pass the same validity
 * rule when written and when read.
 */
#include "core/json/value/json_value.h"
#include "core/sync/device_identity.h"

#include "core/errors/try.h"
#include "core/ids/ulid.h"
#include "core/store/notes/note_stamps.h"
#include "core/store/settings_table.h"
#include "core/store/sync_tables/sync_note_rows.h"
#include "core/store/sync_tables/sync_stack_rows.h"
#include "core/sync/device_name.h"
#include "core/text/unicode.h"
#include "core/time/time.h"

namespace quillory {

namespace {

constexpr std::string_view kDeviceId = "device_id";
constexpr std::string_view kMachineTag = "machine_tag";
constexpr std::string_view kDeviceName = "device_name";

// Quotes and escapes the text, so tag-a is stored with its quotation marks. `dump()` throws on
// text that is not UTF-8, so callers must have checked theirs.
std::string json_string_text(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

Status sync_device_id_renew(Connection& conn, std::string_view new_id) {
  // Must be read before the new id overwrites it, since the body stamps to move are found by the
  // old one.
  QUILLORY_TRY_ASSIGN(auto old, settings_read_value(conn, kDeviceId));
  // Without an old id no body stamp can name it.
  if (old && old->is_string()) {
    QUILLORY_TRY(note_body_stamps_move_device(conn, old->get_ref<const std::string&>(), new_id));
  }
  QUILLORY_TRY(settings_put_json(conn, kDeviceId, json_string_text(new_id)));
  QUILLORY_TRY(sync_stack_rows_forget_own(conn));
  QUILLORY_TRY(sync_note_file_refs_clear_all(conn));
  return {};
}

Result<bool> sync_machine_tag_check(Store& store, std::string_view tag) {
  // Stored as a JSON string, so it must be UTF-8 text.
  if (tag.empty() || tag.size() > kMachineTagMaxBytes || !text_utf8_valid(tag)) {
    return fail(CoreError::invalid_input("a machine tag is 1 to " + std::to_string(kMachineTagMaxBytes) + " bytes"));
  }
  // Made on each call but used only if the tag differs. Failing here leaves the store untouched.
  QUILLORY_TRY_ASSIGN(auto candidate, new_ulid_at(time_now_ms()));
  QUILLORY_TRY_ASSIGN(bool copied, store_write(store, [&](Connection& conn) -> Result<bool> {
                        // Presence is asked separately from the value, so a stored tag that cannot
                        // be read is not mistaken for a first start.
                        QUILLORY_TRY_ASSIGN(bool had, settings_has(conn, kMachineTag));
                        bool differs = false;
                        if (had) {
                          QUILLORY_TRY_ASSIGN(auto stored, settings_read_value(conn, kMachineTag));
                          // Equal only if a readable JSON string matches; a stored number such as
                          // 12 counts as another machine's tag.
                          differs = !(stored && stored->is_string() && stored->get_ref<const std::string&>() == tag);
                          if (differs) QUILLORY_TRY(sync_device_id_renew(conn, candidate));
                        }
                        QUILLORY_TRY(settings_put_json(conn, kMachineTag, json_string_text(tag)));
                        return differs;
                      }));
  if (copied) store.replace_device_id(std::move(candidate));
  return copied;
}

Result<std::string> sync_take_new_device_id(Store& store) {
  QUILLORY_TRY_ASSIGN(auto fresh, new_ulid_at(time_now_ms()));
  QUILLORY_TRY(store_write(store, [&](Connection& conn) { return sync_device_id_renew(conn, fresh); }));
  store.replace_device_id(fresh);
  return fresh;
}

Result<std::optional<std::string>> store_device_name(const Store& store) {
  return store_read(store, [](Connection& conn) -> Result<std::optional<std::string>> {
    QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kDeviceName));
    // A value of the wrong type answers none, just as a missing one does, rather than an error.
    if (!value || !value->is_string()) return std::optional<std::string>();
    return device_name_valid(value->get_ref<const std::string&>());
  });
}

Result<std::string> sync_device_name_write(const Store& store, std::string_view name) {
  auto trimmed = device_name_valid(name);
  if (!trimmed) {
    return fail(
        CoreError::invalid_input("a device name is 1 to " + std::to_string(kDeviceNameMaxChars) + " visible characters"));
  }
  QUILLORY_TRY(store_write(store, [&](Connection& conn) {
    return settings_put_json(conn, kDeviceName, json_string_text(*trimmed));
  }));
  return *trimmed;
}

}  // namespace quillory
