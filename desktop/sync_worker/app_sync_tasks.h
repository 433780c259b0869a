// The sync worker's work on the real store and drives: a stacks run of one
// drive (its shared file, then each synced stack) and a listing of what a
// drive offers, each result published in SyncWorkerStatus and announced with
// "data-changed". The store is reached only through the AppState accessors;
// the drives come from the DriveFactory, remade when the device id changes.
// A drive's listings share one budget, renewed as its shared file's pass,
// each stack's sync and each listing of its stacks begin, so a listing that
// never ends fails only its own part. Worker thread only.
#pragma once

#include <memory>

#include "desktop/app/app_state.h"
#include "desktop/drives/factory/drive_factory.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

// `make_factory` builds the drive factory over the worker's stop flag and an
// interrupt question, so a request in flight ends when the worker is told to
// stop, and during the shared-file pass and a listing also when the store's
// sync interrupt is raised (a restore, a store retry, a disconnect).
using DriveFactoryMaker =
    std::function<std::unique_ptr<DriveFactory>(const std::atomic<bool>* stop, std::function<bool()> interrupted)>;
[[nodiscard]] std::unique_ptr<SyncWorkerTasks> app_sync_tasks_new(std::weak_ptr<AppState> app,
                                                                  SyncWorkerShared& shared,
                                                                  const DriveFactoryMaker& make_factory);

}  // namespace quillory::desktop
