/*
 * Opens, reopens, reports on and closes the store kept in the shared state's slot. At start-up a
 * pool task fills the slot under a write lock taken beforehand, so readers wait for the outcome. A
 * retry goes through the same opening steps, then releases the slot before it sends events or
 * wakes the sync worker. Closing leaves a closed marker that a retry does not reopen.
 */
#include "desktop/app/app_state.h"

#include "core/opening/store_open_full.h"
#include "core/sync/device_identity.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/vault_slot.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

AppState::AppState(Runtime& rt, std::optional<std::filesystem::path> path, std::shared_ptr<EventSink> sink,
                   MachineIdentity id)
    : runtime(rt), db_path(std::move(path)), identity(std::move(id)), events(std::move(sink)) {}

void AppState::sync_wake_set(std::function<void()> wake) {
  std::lock_guard lock(wake_mutex_);
  // Passing an empty function leaves wake_ unset, so a later call can still provide one.
  if (!wake_) wake_ = std::move(wake);
}

void AppState::sync_wake() const {
  std::function<void()> wake;
  {
    std::lock_guard lock(wake_mutex_);
    wake = wake_;
  }
  // Runs on a copy with the mutex released, so a slow wake-up, or one that calls back into these
  // two methods, cannot block on wake_mutex_.
  if (wake) wake();
}

namespace {

// A copied store takes a new device id; an unnamed device takes the
// computer's name. Neither can make the open fail.
void state_device_check(Store& store, const MachineIdentity& identity) {
  if (identity.tag) {
    auto copied = sync_machine_tag_check(store, *identity.tag);
    if (!copied) {
      log_warn(kLogState, "the machine tag was not set: " + command_error_log_text(command_error_from_core(copied.error())));
    } else if (*copied) {
      log_warn(kLogState, "this store last ran on another PC, so it takes a new device id");
    }
  }
  if (identity.computer_name) {
    auto name = store_device_name(store);
    if (!name) {
      log_warn(kLogState, "the device name did not read: " + command_error_log_text(command_error_from_core(name.error())));
    } else if (!*name) {
      // Reached only when the store has no name yet, so a name already stored is kept.
      if (auto written = sync_device_name_write(store, *identity.computer_name); !written) {
        log_warn(kLogState, "the device was not named: " + command_error_log_text(command_error_from_core(written.error())));
      }
    }
  }
}

}  // namespace

// The outcome is returned and not installed, so the caller decides whether it replaces what the
// slot holds; state_store_retry depends on this to keep an earlier failure.
StoreSlotValue state_open_store(const std::optional<std::filesystem::path>& db_path, FirstPaintSlot& first_paint,
                                const MachineIdentity& identity) {
  if (!db_path) {
    log_error(kLogState, "the store did not open: there is no data directory");
    return SlotFailed{command_error_new("no_store", "Quillory could not find its data folder.")};
  }
  auto opened = store_open_full(*db_path);
  if (!opened) {
    CommandError error = command_error_from_core(opened.error());
    log_error(kLogState, "the store did not open: " + command_error_log_text(error));
    return SlotFailed{std::move(error)};
  }
  // Done before the store is handed back, so no reader of the slot sees it ahead of the device
  // check and the snapshot refresh.
  state_after_open(*opened, first_paint, identity);
  return std::move(*opened);
}

void state_after_open(Store& store, FirstPaintSlot& first_paint, const MachineIdentity& identity) {
  state_device_check(store, identity);
  state_add_worn_catalog_themes(store);
  // Comes last so that the snapshot is taken after the device and theme steps have changed the
  // store.
  first_paint_refresh(first_paint, store);
}

std::shared_ptr<AppState> app_state_new(Runtime& runtime, std::optional<std::filesystem::path> db_path,
                                        std::shared_ptr<EventSink> sink, MachineIdentity identity) {
  auto app = std::make_shared<AppState>(runtime, std::move(db_path), std::move(sink), std::move(identity));
  // The write lock lives inside the state, so the task keeps the state alive
  // until the lock is let go: declared first, `state` is destroyed after
  // `write`, also when the runtime stops and drops the task unrun. (With only
  // a weak reference, a state dropped while its store was opening freed the
  // lock the task still held.)
  struct Opening {
    std::shared_ptr<AppState> state;
    StoreSlot::Write write;
  };
  // Locked here and not inside the task: a reader arriving before the pool runs the task then
  // waits, where it would otherwise find SlotNotOpen.
  auto opening = std::make_shared<Opening>(Opening{app, *app->store.try_write()});  // nobody else can hold a new lock
  // The slot keeps NotOpen if the task ends abnormally.
  asio::post(runtime.pool(), [opening] {
    AppState& state = *opening->state;
    // An exception must not skip the release below, because readers are waiting on this lock.
    try {
      opening->write.value() = state_open_store(state.db_path, state.first_paint, state.identity);
    } catch (...) {
      log_error(kLogState, "the store-opening task panicked");
    }
    opening->write.release();
  });
  return app;
}

StoreStatus state_store_status(const StoreSlotValue& value) {
  if (std::holds_alternative<Store>(value)) return StoreOpen{};
  if (const auto* failed = std::get_if<SlotFailed>(&value)) {
    return StoreFailed{failed->error.code, failed->error.message, failed->error.path};
  }
  const CommandError e = no_store_error();
  return StoreFailed{e.code, e.message, e.path};
}

StoreStatus state_store_status_read(AppState& app) {
  auto read = app.store.read_blocking();
  return state_store_status(read.value());
}

StoreStatus state_store_retry(AppState& app) {
  // Raised before the wait for the write side, so the sync worker sharing the flag is asked to
  // stop before this call queues for the slot.
  app.sync_interrupt->store(true);
  auto write = app.store.write_blocking();
  bool opened = false;
  auto& value = write.value();
  // An open store is left untouched and a closed slot stays closed; both fall through to the
  // status below.
  if (std::holds_alternative<SlotNotOpen>(value) || std::holds_alternative<SlotFailed>(value)) {
    StoreSlotValue fresh = state_open_store(app.db_path, app.first_paint, app.identity);
    if (std::holds_alternative<Store>(fresh)) {
      value = std::move(fresh);
      opened = true;
      vault_lock(app, LockReason::store_replaced);  // storeReplaced never takes the store slot
    } else {
      // A failure coded restore_not_rolled_back outlives a failed retry: if the new attempt gives
      // no_store, the slot still reports the older code. Any other earlier failure, or
      // SlotNotOpen, is replaced by the new one.
      const auto* old = std::get_if<SlotFailed>(&value);
      if (old == nullptr || old->error.code != "restore_not_rolled_back") value = std::move(fresh);
    }
  }
  // Computed while the lock is held, because value refers into the slot and another thread may
  // change it after the release.
  StoreStatus status = state_store_status(value);
  write.release();
  if (opened) {
    emit_data_changed(app, kAllAreas);
    app.sync_wake();
    app_state_emit(app, "themes-changed");
  }
  return status;
}

void state_store_close(AppState& app) {
  app.sync_interrupt->store(true);
  StoreSlotValue taken = SlotClosed{};
  {
    auto write = app.store.write_blocking();
    // The store is moved out under the lock but closed after this block, so other threads find
    // SlotClosed without waiting for the close to finish.
    std::swap(taken, write.value());
  }
  // Any other earlier value has nothing to close, which also makes a second call harmless: it
  // takes out SlotClosed and stops here.
  if (auto* store = std::get_if<Store>(&taken)) {
    if (auto closed = store_close(std::move(*store)); !closed) {
      log_warn(kLogState, "the store did not close cleanly: " +
                               command_error_log_text(command_error_from_core(closed.error())));
    }
  }
}

}  // namespace quillory::desktop
