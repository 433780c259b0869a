// DriveFactory: makes the two drive clients of one store over the shared
// account state, and tells whether a provider has a saved account.
//
//   DriveFactory factory(accounts, drive_factory_settings(services), &stop);
//   auto drives = factory.make(device_id);          // Google Drive, then OneDrive
//   drives.google_listings->renew();                // a run of Google Drive begins
//   if (factory.has_account(DriveProvider::onedrive, device_id)) ...
//
// The key given to make() is the store's device id: the clients' access
// tokens are fetched with that store's saved sign-in. The stop flag (the sync
// worker's) ends a transfer within a second and any retry wait, and so does
// `interrupted` answering true; the operation then answers offline. make()
// is cheap and safe from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "core/sync/drive/cloud_drive.h"
#include "desktop/accounts/accounts.h"
#include "desktop/accounts/oauth_providers.h"
#include "desktop/drives/google/google_drive_client.h"
#include "desktop/drives/http/listing_budget.h"
#include "desktop/drives/onedrive/onedrive_client.h"

namespace quillory::desktop {

struct DriveFactorySettings {
  GoogleDriveSettings google{};
  OneDriveSettings onedrive{};
  // What each drive's listings read between them in one part of a run.
  ListingBounds listings{};
};

// The drive API bases of services.json (overrides only where the build allows them).
[[nodiscard]] DriveFactorySettings drive_factory_settings(const ServiceSettings& services);

// Each drive's listings draw on a budget of their own, so one drive that
// pages without end spends only its own; its owner renews it per run.
struct Drives {
  std::unique_ptr<CloudDrive> google;
  std::unique_ptr<CloudDrive> onedrive;
  std::shared_ptr<ListingBudget> google_listings;
  std::shared_ptr<ListingBudget> onedrive_listings;
};

class DriveFactory {
 public:
  DriveFactory(std::shared_ptr<Accounts> accounts, DriveFactorySettings settings,
               const std::atomic<bool>* stop = nullptr, std::function<bool()> interrupted = {});

  [[nodiscard]] Drives make(std::string_view key) const;
  [[nodiscard]] bool has_account(DriveProvider provider, std::string_view device_id) const;

 private:
  std::shared_ptr<Accounts> accounts_;
  DriveFactorySettings settings_;
};

}  // namespace quillory::desktop
