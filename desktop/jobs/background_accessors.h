// The store work of the background jobs, through AppState's accessors: each
// answers `no_store` while no store is open.
//
// - emptying the Trash by the general setting "trashRetention" (7, 15 or 30
//   days; "immediate" purges nothing, trashing already did), announcing
//   notes and vault and waking sync after every success, also when nothing
//   went;
// - collecting pictures no note uses, and deleting sealed pictures no note
//   keeps: both announce nothing;
// - preparing one batch of Claude-visible texts: announces nothing (the page
//   never shows them);
// - the daily snapshot, at the machine's local date-time: announces backups
//   after every successful check, a snapshot taken or not.
//
// Threads: blocking-pool threads only (the store slot is taken).
#pragma once

#include <cstdint>

#include "core/attachments/attachment_transactions.h"
#include "core/store/snapshots/snapshot_records.h"
#include "core/time/time.h"
#include "core/settings/settings_enums.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

// The days a retention keeps trashed notes; none for "immediate".
[[nodiscard]] std::optional<std::uint32_t> trash_retention_days(TrashRetention retention);

// The number of notes purged.
[[nodiscard]] Answer<std::uint32_t> state_trash_empty_by_retention(AppState& app);
[[nodiscard]] Answer<AttachmentGcCounts> state_attachments_gc(AppState& app);
[[nodiscard]] Answer<SealedPictureSweep> state_sealed_attachments_sweep(AppState& app);
// The number of bodies whose Claude-visible text one batch brought up to date.
[[nodiscard]] Answer<std::uint32_t> state_claude_text_prepare_batch(AppState& app);
// The snapshot taken, or none (schedule off, or taken today already).
[[nodiscard]] Answer<std::optional<Snapshot>> state_backup_daily_check(AppState& app, const DateTime& local_now);

}  // namespace quillory::desktop
