// What the worker makes of one stack run's report: the areas it announces
// and whether the drive runs again at once.
#pragma once

#include "core/sync/cycle/pass_context.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

// Stacks when the stack's own row changed; notes when notes or tags changed
// here, a picture arrived or notes arrived sealed, with tags for the first
// and vault for the last. Notes this PC only wrote to the drive, or fetched
// without taking anything in, change nothing the page shows.
[[nodiscard]] AreaList run_report_areas(const SyncRunReport& report);

// A pass that put notes off runs its drive again, as long as it moved
// something: sent notes, fetched notes or changed any here.
[[nodiscard]] bool run_report_runs_again(const SyncRunReport& report);

}  // namespace quillory::desktop
