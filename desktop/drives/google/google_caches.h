// The Google Drive client's two caches.
//
// FileIdCache: per normalised file path, the ids of files this client wrote
// there (no duplicates, in the order recorded), so a file just written is
// found even before Drive's name search returns it. Entries never age.
// FolderCache: per folder-path prefix ("" is the app folder), the folders at
// that prefix in folder order with the instant they were stored; an entry is
// read only while younger than the time to live.
//
// Each cache has its own mutex, held for one map operation only and never
// while a request is in flight; callers get copies. Safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/drives/http/answer_records.h"
#include "desktop/drives/http/drive_text.h"

namespace quillory::desktop {

// The segments joined with "/": the file-id cache's key.
[[nodiscard]] std::string drive_cache_key(std::string_view path);

class FileIdCache {
 public:
  [[nodiscard]] std::vector<std::string> get(std::string_view path) const;
  void insert(std::string_view path, std::string_view id);
  // Removes the id from the path's list; the entry stays, even empty.
  void forget(std::string_view path, std::string_view id);
  // Removes the path's entry.
  void drop(std::string_view path);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::string>> ids_;
};

class FolderCache {
 public:
  explicit FolderCache(std::chrono::milliseconds ttl) : ttl_(ttl) {}

  // The folders at the first k segments when stored less than the ttl ago.
  [[nodiscard]] std::optional<std::vector<GoogleItem>> get(std::span<const std::string> segments, std::size_t k) const;
  // Stores a non-empty list (an empty one is ignored).
  void put(std::span<const std::string> segments, std::size_t k, const std::vector<GoogleItem>& folders);
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds ttl_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::pair<Clock::time_point, std::vector<GoogleItem>>> entries_;
};

}  // namespace quillory::desktop
