// Notifications kept in memory: each shown notification is recorded in order,
// with a switch that makes every `show` fail (the service is gone).
// Threads: any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "desktop/platform/notifications.h"

namespace quillory::platform {

class HeadlessNotifications final : public Notifications {
 public:
  struct Shown {
    std::string title;
    std::string body;
  };

  bool show(std::string_view title, std::string_view body) override;

  [[nodiscard]] std::vector<Shown> shown() const;
  [[nodiscard]] std::size_t count() const;
  void set_fails(bool fails);

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  bool fails_ = false;
};

}  // namespace quillory::platform
