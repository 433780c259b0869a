#include "desktop/sync_worker/run_report_reading.h"

namespace quillory::desktop {

AreaList run_report_areas(const SyncRunReport& report) {
  AreaList areas;
  if (report.stack_changed) areas.push(Area::stacks);
  // Notes that arrived sealed changed the Vault's entries and took plain text away.
  const bool sealed = !report.sealed_arrivals.empty();
  // A picture that came later changes how its note shows (no more
  // "Picture on another PC"), though no note file came with it.
  if (report.notes_and_tags_changed || report.pictures_received > 0 || sealed) {
    areas.push(Area::notes);
    if (report.notes_and_tags_changed) areas.push(Area::tags);
  }
  if (sealed) areas.push(Area::vault);
  return areas;
}

bool run_report_runs_again(const SyncRunReport& report) {
  return report.more_to_fetch &&
         (report.notes_written > 0 || report.notes_fetched > 0 || report.notes_and_tags_changed);
}

}  // namespace quillory::desktop
