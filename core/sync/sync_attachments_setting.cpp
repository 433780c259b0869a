/*
 * Reads, compares and writes the flag inside one store_write callback, so the setting and the
 * cleared listing times are kept or dropped together.
 */
#include "core/sync/sync_attachments_setting.h"

#include "core/store/settings_table.h"
#include "core/store/sync_tables/sync_stack_rows.h"

namespace quillory {

namespace {

constexpr std::string_view kAttachmentsKey = "sync_attachments";

}  // namespace

Result<bool> sync_set_attachments_setting(const Store& store, bool on) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kAttachmentsKey));
    // The short-circuit keeps get<bool> from running on a missing or non-boolean value.
    const bool in_force = !(value && value->is_boolean()) || value->get<bool>();
    if (in_force == on) return on;
    QUILLORY_TRY(settings_put_json(conn, kAttachmentsKey, on ? "true" : "false"));
    if (on) {
      QUILLORY_TRY(sync_stacks_blobs_listed_at_clear(conn));
    }
    return on;
  });
}

}  // namespace quillory
