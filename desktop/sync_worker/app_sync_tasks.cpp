#include "desktop/sync_worker/app_sync_tasks.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/backup/snapshot_taking.h"
#include "core/store/stacks/stack_rows.h"
#include "core/sync/cycle/stack_run.h"
#include "core/sync/drive/cloud_drive.h"
#include "core/sync/joining/joinable_stacks.h"
#include "core/sync/shared/shared_pass.h"
#include "core/sync/sync_held_count.h"
#include "desktop/app/accessors.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"
#include "desktop/app/sync_accessors.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/logging/log.h"
#include "desktop/sync_worker/run_report_reading.h"

namespace quillory::desktop {

namespace {

struct SyncedStack {
  std::string id;
  Drive drive;
};

std::string_view provider_name(Drive d) { return d == Drive::drive ? "Google Drive" : "OneDrive"; }
std::string_view drive_key(Drive d) { return d == Drive::drive ? "drive" : "onedrive"; }
DriveProvider drive_provider(Drive d) { return d == Drive::drive ? DriveProvider::google_drive : DriveProvider::onedrive; }

// Logs a failed accessor, unless the store is simply not open.
void log_failure(std::string_view text, const CommandError& error) {
  if (error.code == "no_store") return;
  log_warn(kLogSyncWorker, std::string(text) + ": " + command_error_log_text(error));
}

class AppSyncTasks final : public SyncWorkerTasks {
 public:
  AppSyncTasks(std::weak_ptr<AppState> app, SyncWorkerShared& shared, const DriveFactoryMaker& make_factory)
      : app_(std::move(app)), shared_(shared), factory_(make_factory(&shared.stop, [this] {
          const std::atomic<bool>* flag = cut_by_.load();
          return flag != nullptr && flag->load();
        })) {}

  bool begin_run(std::array<bool, kDriveCount> runs) override {
    synced_.clear();
    connected_ = {};
    started_ = false;
    auto app = app_.lock();
    if (!app) return false;
    // The device id and the stacks are read under one lock, so both belong
    // to the store every later step of the run checks against.
    auto start = app_read(*app, [](const Store& s) -> Result<std::pair<std::string, std::vector<Stack>>> {
      QUILLORY_TRY_ASSIGN(auto stacks, store_stack_list(s, true));
      return std::pair{s.device_id(), std::move(stacks)};
    });
    if (!start) {
      log_failure("a sync run did not start", start.error());
      return false;
    }
    started_ = true;
    auto& [device_id, stacks] = *start;
    std::set<std::string> ids;
    for (const auto& stack : stacks) {
      if (stack.sync == StackSync::off) continue;
      synced_.push_back({stack.id, stack.sync == StackSync::drive ? Drive::drive : Drive::onedrive});
      ids.insert(stack.id);
    }
    bool changed = status_retain_stacks(shared_.status, ids);
    drives_for(device_id);
    bool any_connected = false;
    for (Drive d : kDrives) {
      const auto i = drive_index(d);
      if (!runs[i] || !has_stacks(d)) continue;
      connected_[i] = factory_->has_account(drive_provider(d), device_id_);
      any_connected = any_connected || connected_[i];
      changed |= status_set_account_state(shared_.status, d,
                                          connected_[i] ? std::nullopt : std::optional(SyncState::sign_in));
      for (const auto& s : synced_) {
        if (s.drive == d) {
          changed |= status_set_stack_state(shared_.status, s.id,
                                            d, connected_[i] ? SyncState::syncing : SyncState::sign_in);
        }
      }
    }
    if (any_connected) changed |= status_set_running(shared_.status, true);
    if (changed) emit_data_changed(*app, {Area::sync});
    return !synced_.empty();
  }

  RunOutcome run_drive(Drive d) override {
    auto app = app_.lock();
    if (!app || !connected_[drive_index(d)]) return {RunOutcomeKind::not_run};
    auto& interrupt = *app->sync_interrupt;
    if (!factory_->has_account(drive_provider(d), device_id_)) {
      set_states_from(*app, d, 0, SyncState::sign_in);
      return {RunOutcomeKind::not_run};
    }
    CloudDrive& drive = drive_of(d);
    listings_of(d).renew();
    auto shared = [&] {
      const InterruptCuts cuts(cut_by_, interrupt);
      return app_read_for_device(*app, device_id_,
                                 [&](const Store& s) { return sync_shared_run(s, drive, drive_key(d)); });
    }();
    if (!shared) {
      log_failure(std::string(provider_name(d)) + ": shared.json did not sync", shared.error());
    } else if (!*shared) {
      return {RunOutcomeKind::run_again};
    } else {
      const SharedSyncOutcome& outcome = **shared;
      AreaList areas;
      if (outcome.changed) {
        areas.push(Area::tags);
        areas.push(Area::settings);
      }
      if (outcome.vault_changed) areas.push(Area::vault);
      if (areas.span().size() > 0) emit_data_changed(*app, areas.span());
      if (interrupt) return {RunOutcomeKind::interrupted};
      if (outcome.problem) {
        if (auto whole = drive_wide(*app, d, 0, *outcome.problem)) return *whole;
        log_warn(kLogSyncWorker, std::string(provider_name(d)) + ": shared.json did not sync: " +
                                     std::string(drive_error_words(*outcome.problem)));
      }
    }
    std::size_t index = 0;
    bool more = false;
    for (const auto& stack : synced_) {
      if (stack.drive != d) continue;
      const std::size_t position = index++;
      if (shared_.stop || interrupt) return {RunOutcomeKind::interrupted};
      // Each stack lists within a budget of its own: a listing that never
      // ends fails its own stack, and the stacks after it go on.
      listings_of(d).renew();
      const auto answers = status_stack_record_get(shared_.status, stack.id);
      // The theme the stack wears just before its run: one this PC put on
      // since the walk began is its own, not another PC's.
      std::optional<std::string> theme_before;
      auto report = app_read_for_device(*app, device_id_, [&](const Store& s) {
        if (auto row = store_stack_get(s, stack.id)) theme_before = row->theme;
        return sync_stack_run(s, drive, stack.id, stack_sync_of(d), time_now_ms(), answers);
      });
      if (!report) {
        if (report.error().code == "no_store") return {RunOutcomeKind::ok};
        log_failure(std::string(provider_name(d)) + ": a stack did not sync", report.error());
        emit_data_changed(*app, {Area::stacks, Area::notes, Area::tags, Area::vault});
        backup_refresh(*app);
        set_state(*app, stack.id, d, SyncState::failed);
        continue;
      }
      if (!*report) return {RunOutcomeKind::run_again};  // the store is not the one the run began on
      if (!**report) continue;                            // the stack syncs with the other drive
      const SyncRunReport& r = ***report;
      const AreaList areas = run_report_areas(r);
      if (areas.span().size() > 0) emit_data_changed(*app, areas.span());
      if (!r.sealed_arrivals.empty()) backup_refresh(*app);
      if (r.stack_changed) record_worn_theme(*app, stack.id, theme_before);
      const bool question = r.kept_pull_record.has_value();
      const std::uint32_t held = held_count(*app, stack.id);
      if (!r.stop_reason && status_record_stack_report(shared_.status, stack.id, d, answers, r, held)) {
        emit_data_changed(*app, {Area::sync});
      }
      if (interrupt) return {RunOutcomeKind::interrupted};
      more = more || run_report_runs_again(r);
      if (!r.stop_reason && !r.refused.empty()) {
        for (const std::string& what : r.refused) {
          log_warn(kLogSyncWorker, std::string(provider_name(d)) + ": a stack did not sync in full: " + what +
                                       " is larger than it may be");
        }
        set_state(*app, stack.id, d, SyncState::failed);
        continue;
      }
      if (!r.stop_reason) {
        set_state(*app, stack.id, d, question || held > 0 ? SyncState::waiting : SyncState::synced);
        continue;
      }
      if (auto whole = drive_wide(*app, d, position, *r.stop_reason)) return *whole;
      log_warn(kLogSyncWorker, std::string(provider_name(d)) + ": a stack did not sync: " +
                                   std::string(drive_error_words(*r.stop_reason)));
      set_state(*app, stack.id, d,
                r.stop_reason->kind == DriveErrorKind::listing_too_long ? SyncState::listing_too_long
                                                                        : SyncState::failed);
    }
    return {RunOutcomeKind::ok, std::chrono::seconds{0}, more};
  }

  // A stack from another PC that now wears a catalog theme puts it on this
  // PC's list; the accessor logs its own failures.
  static void record_worn_theme(AppState& app, const std::string& stack_id,
                                const std::optional<std::string>& theme_before) {
    auto now = app_read(app, [&](const Store& s) { return store_stack_get(s, stack_id); });
    if (!now || !now->theme || now->theme == theme_before) return;
    state_record_worn_catalog_themes(app, {*now->theme});
  }

  void apply_outcome(Drive d, RunOutcomeKind kind) override {
    auto app = app_.lock();
    if (!app) return;
    bool changed = false;
    switch (kind) {
      case RunOutcomeKind::ok:
      case RunOutcomeKind::failed:
      case RunOutcomeKind::rate_limited:
        changed = status_set_account_state(shared_.status, d, std::nullopt);
        break;
      case RunOutcomeKind::sign_in_needed:
        changed = status_set_account_state(shared_.status, d, SyncState::sign_in);
        break;
      case RunOutcomeKind::too_new:
        changed = status_set_account_state(shared_.status, d, SyncState::too_new);
        break;
      case RunOutcomeKind::copied_store:
        copied_store(*app, d);
        break;
      default:
        break;
    }
    if (changed) emit_data_changed(*app, {Area::sync});
  }

  void end_run() override {
    auto app = app_.lock();
    // A run that could not read its stacks has nothing to tidy: an empty
    // list would drop every drive's Vault key copy.
    if (!app || !started_) return;
    bool changed = status_set_running(shared_.status, false);
    changed |= recycled_refresh();
    if (changed) emit_data_changed(*app, {Area::sync});
    std::vector<std::string> keys;
    for (const auto& s : synced_) keys.emplace_back(drive_key(s.drive));
    auto tidied = state_vault_remote_tidy(*app, keys);
    if (!tidied) log_failure("the drives' Vault keys were not tidied", tidied.error());
  }

  ListingOutcome list_drive(Drive d) override {
    auto app = app_.lock();
    if (!app) return {ListingKind::stopped};
    auto id = app_read(*app, [](const Store& s) -> Result<std::string> { return s.device_id(); });
    if (!id) {
      log_failure("the drives' stacks were not read", id.error());
      return {ListingKind::stopped};
    }
    drives_for(*id);
    const ListingOutcome outcome = list_with_drives(*app, d);
    // A listing may have met the recycle bin, and new drives have not yet.
    if (recycled_refresh()) emit_data_changed(*app, {Area::sync});
    return outcome;
  }

  void drop_drives() override {
    drives_.reset();
    device_id_.clear();
  }

 private:
  ListingOutcome list_with_drives(AppState& app, Drive d) {
    if (!factory_->has_account(drive_provider(d), device_id_)) return {ListingKind::not_listed};
    const auto generation = status_listing_generation(shared_.status, d);
    listings_of(d).renew();
    auto listed = [&] {
      const InterruptCuts cuts(cut_by_, *app.sync_interrupt);
      return app_read_for_device(app, device_id_,
                                 [&](const Store& s) { return sync_drive_stacks_read(s, drive_of(d)); });
    }();
    if (!listed) {
      log_failure("the drives' stacks were not read", listed.error());
      return {ListingKind::not_listed};
    }
    if (!*listed) return {ListingKind::not_listed};  // another store came in since the id was read
    const DriveResult<std::vector<JoinableStack>>& found = **listed;
    if (found.has_value()) {
      std::vector<DriveStackRecord> records;
      for (const auto& stack : *found) records.push_back(drive_stack_record(stack));
      bool changed = status_set_listing(shared_.status, d, generation, std::move(records));
      changed |= status_set_listing_state(shared_.status, d, generation, std::nullopt);
      if (changed) emit_data_changed(app, {Area::sync});
      return {ListingKind::listed};
    }
    if (shared_.stop || *app.sync_interrupt) return {ListingKind::stopped};
    const DriveError& error = found.error();
    log_warn(kLogSyncWorker, std::string(provider_name(d)) + ": its stacks were not read: " +
                                 std::string(drive_error_words(error)));
    ListingOutcome outcome{ListingKind::failed};
    SyncState state = SyncState::failed;
    if (error.kind == DriveErrorKind::offline) {
      state = SyncState::offline;
    } else if (error.kind == DriveErrorKind::rate_limited) {
      state = SyncState::offline;
      outcome = {ListingKind::rate_limited, error.wait};
    } else if (error.kind == DriveErrorKind::sign_in_refused) {
      state = SyncState::sign_in;
      outcome = {ListingKind::sign_in_refused};
    } else if (error.kind == DriveErrorKind::listing_too_long) {
      state = SyncState::listing_too_long;
    }
    if (status_set_listing_state(shared_.status, d, generation, state)) emit_data_changed(app, {Area::sync});
    return outcome;
  }

  // While one lives, the drives' requests end (within a second) when the
  // store's sync interrupt is raised: a restore or a disconnect need not wait
  // for the shared-file pass or a listing, both of which hold the store.
  class InterruptCuts {
   public:
    InterruptCuts(std::atomic<const std::atomic<bool>*>& cut_by, const std::atomic<bool>& interrupt)
        : cut_by_(cut_by) {
      cut_by_.store(&interrupt);
    }
    ~InterruptCuts() { cut_by_.store(nullptr); }
    InterruptCuts(const InterruptCuts&) = delete;
    InterruptCuts& operator=(const InterruptCuts&) = delete;

   private:
    std::atomic<const std::atomic<bool>*>& cut_by_;
  };

  bool has_stacks(Drive d) const {
    for (const auto& s : synced_) {
      if (s.drive == d) return true;
    }
    return false;
  }

  // The drives for the store's device id, remade when it changed; the
  // guarded accessors compare the open store's id with this one.
  void drives_for(const std::string& id) {
    if (!drives_ || id != device_id_) {
      drives_ = factory_->make(id);
      device_id_ = id;
    }
  }

  // The recycled flag from the OneDrive client in use; true when it changed.
  bool recycled_refresh() {
    return drives_ && status_set_recycled(shared_.status, drives_->onedrive->deletes_recycled());
  }

  // The stack's notes that wait for the user's answer; none when unreadable.
  static std::uint32_t held_count(AppState& app, const std::string& stack_id) {
    auto n = app_read(app, [&](const Store& s) { return sync_stack_held_count(s, stack_id); });
    return n ? status_count_capped(*n) : 0;
  }

  // Notes arrived sealed (or a pass failed part-way): today's backup may
  // still hold their plain text, so it is taken again and the backups list
  // told.
  static void backup_refresh(AppState& app) {
    auto replaced =
        app_write(app, {Area::backups}, [](const Store& s) { return backup_replace_recent(s); }, Wake::never);
    if (!replaced) log_failure("a seal from another PC could not replace today's backup", replaced.error());
  }

  CloudDrive& drive_of(Drive d) { return d == Drive::drive ? *drives_->google : *drives_->onedrive; }
  // What the drive's listings may read in this part of the run: each drive
  // has its own, so one that pages without end holds the other's stacks
  // back only as long as its budget lasts.
  ListingBudget& listings_of(Drive d) {
    return d == Drive::drive ? *drives_->google_listings : *drives_->onedrive_listings;
  }

  void set_state(AppState& app, const std::string& id, Drive d, SyncState state) {
    if (status_set_stack_state(shared_.status, id, d, state)) emit_data_changed(app, {Area::sync});
  }

  // The stacks of the drive from the `from`-th on get the state.
  void set_states_from(AppState& app, Drive d, std::size_t from, SyncState state) {
    bool changed = false;
    std::size_t index = 0;
    for (const auto& s : synced_) {
      if (s.drive != d) continue;
      if (index++ >= from) changed |= status_set_stack_state(shared_.status, s.id, d, state);
    }
    if (changed) emit_data_changed(app, {Area::sync});
  }

  // A drive error that concerns the whole drive ends its part of the run.
  std::optional<RunOutcome> drive_wide(AppState& app, Drive d, std::size_t from, const DriveError& error) {
    switch (error.kind) {
      case DriveErrorKind::offline:
        set_states_from(app, d, from, SyncState::offline);
        return RunOutcome{RunOutcomeKind::failed};
      case DriveErrorKind::rate_limited:
        set_states_from(app, d, from, SyncState::offline);
        return RunOutcome{RunOutcomeKind::rate_limited, error.wait};
      case DriveErrorKind::sign_in_refused:
        set_states_from(app, d, from, SyncState::sign_in);
        return RunOutcome{RunOutcomeKind::sign_in_needed};
      case DriveErrorKind::copied_store:
        set_states_from(app, d, from, SyncState::sign_in);
        return RunOutcome{RunOutcomeKind::copied_store};
      case DriveErrorKind::too_new:
        set_states_from(app, d, from, SyncState::too_new);
        return RunOutcome{RunOutcomeKind::too_new};
      default:
        return std::nullopt;
    }
  }

  void copied_store(AppState& app, Drive d) {
    auto fresh = state_copied_store_new_id(app);
    if (!fresh) {
      log_failure("a copied store did not take a new id", fresh.error());
      return;
    }
    log_warn(kLogSyncWorker, std::string(provider_name(d)) +
                                 ": this store's head was written by a copy of it, so it takes a new device id");
    drives_ = factory_->make(*fresh);
    device_id_ = *fresh;
    bool changed = false;
    for (const auto& s : synced_) changed |= status_set_stack_state(shared_.status, s.id, s.drive, SyncState::sign_in);
    if (changed) emit_data_changed(app, {Area::sync});
    emit_data_changed(app, {Area::accounts});
  }

  std::weak_ptr<AppState> app_;
  SyncWorkerShared& shared_;
  // The interrupt the drives' requests answer to, while an InterruptCuts
  // lives; declared before the factory, whose drives ask it.
  std::atomic<const std::atomic<bool>*> cut_by_{nullptr};
  std::unique_ptr<DriveFactory> factory_;
  std::optional<Drives> drives_;
  std::string device_id_;
  std::vector<SyncedStack> synced_;
  std::array<bool, kDriveCount> connected_{};
  bool started_ = false;  // the run read its stacks
};

}  // namespace

std::unique_ptr<SyncWorkerTasks> app_sync_tasks_new(std::weak_ptr<AppState> app, SyncWorkerShared& shared,
                                                    const DriveFactoryMaker& make_factory) {
  return std::make_unique<AppSyncTasks>(std::move(app), shared, make_factory);
}

}  // namespace quillory::desktop
