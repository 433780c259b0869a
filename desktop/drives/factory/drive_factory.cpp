/*
 * Builds pairs of drive clients from one settings template. The constructor puts the stop flag and
 * the interrupt check into both providers' HTTP settings. Each make() copies that template, adds
 * new listing budgets to the copies and returns the same budgets beside the clients, so the caller
 * can renew what the clients draw on.
 */
#include "desktop/drives/factory/drive_factory.h"

namespace quillory::desktop {

DriveFactorySettings drive_factory_settings(const ServiceSettings& services) {
  DriveFactorySettings s;
  s.google.api_base = google_api_base(services);
  s.onedrive.api_base = graph_api_base(services);
  return s;
}

DriveFactory::DriveFactory(std::shared_ptr<Accounts> accounts, DriveFactorySettings settings,
                           const std::atomic<bool>* stop, std::function<bool()> interrupted)
    : accounts_(std::move(accounts)), settings_(std::move(settings)) {
  // Kept as a bare pointer, so the flag must outlive the factory.
  settings_.google.http.stop = stop;
  settings_.onedrive.http.stop = stop;
  settings_.google.http.interrupted = interrupted;
  // Moved only here, after the copy above; the other order would leave Google's check empty.
  settings_.onedrive.http.interrupted = std::move(interrupted);
}

Drives DriveFactory::make(std::string_view key) const {
  auto google = settings_.google;
  auto onedrive = settings_.onedrive;
  google.http.run_listings = std::make_shared<ListingBudget>(settings_.listings);
  onedrive.http.run_listings = std::make_shared<ListingBudget>(settings_.listings);
  return Drives{
      .google = std::make_unique<GoogleDriveClient>(accounts_, std::string(key), google),
      .onedrive = std::make_unique<OneDriveClient>(accounts_, std::string(key), onedrive),
      .google_listings = google.http.run_listings,
      .onedrive_listings = onedrive.http.run_listings,
  };
}

bool DriveFactory::has_account(DriveProvider provider, std::string_view device_id) const {
  return accounts_->has_saved(provider, device_id);
}

}  // namespace quillory::desktop
