/*
 * Remembers file ids and folder listings under one form of key, the path segments joined by
 * prefix_key. Each method builds its key before it takes the lock. File ids leave only through
 * forget or drop, while folder entries also lapse by age, which is judged on reading.
 */
#include "desktop/drives/google/google_caches.h"

#include <algorithm>

namespace quillory::desktop {

namespace {

// With segments a, b, c and k = 2 the key is "a/b"; a k beyond the last segment gives the whole
// path.
std::string prefix_key(std::span<const std::string> segments, std::size_t k) {
  std::string key;
  for (std::size_t i = 0; i < k && i < segments.size(); ++i) {
    if (i != 0) key += '/';
    key += segments[i];
  }
  return key;
}

}  // namespace

std::string drive_cache_key(std::string_view path) {
  const auto segments = drive_path_segments(path);
  return prefix_key(segments, segments.size());
}

std::vector<std::string> FileIdCache::get(std::string_view path) const {
  const std::string key = drive_cache_key(path);
  std::lock_guard lock(mutex_);
  auto it = ids_.find(key);
  // An unknown path and one whose ids were all forgotten both answer an empty list.
  return it == ids_.end() ? std::vector<std::string>{} : it->second;
}

void FileIdCache::insert(std::string_view path, std::string_view id) {
  const std::string key = drive_cache_key(path);
  std::lock_guard lock(mutex_);
  auto& list = ids_[key];
  if (std::ranges::find(list, id) == list.end()) list.emplace_back(id);
}

void FileIdCache::forget(std::string_view path, std::string_view id) {
  const std::string key = drive_cache_key(path);
  std::lock_guard lock(mutex_);
  auto it = ids_.find(key);
  if (it != ids_.end()) std::erase(it->second, std::string(id));
}

void FileIdCache::drop(std::string_view path) {
  const std::string key = drive_cache_key(path);
  std::lock_guard lock(mutex_);
  ids_.erase(key);
}

std::optional<std::vector<GoogleItem>> FolderCache::get(std::span<const std::string> segments, std::size_t k) const {
  const std::string key = prefix_key(segments, k);
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  // An entry exactly ttl_ old is already stale. It stays in the map until put replaces it or clear
  // empties the map.
  if (it == entries_.end() || Clock::now() - it->second.first >= ttl_) return std::nullopt;
  return it->second.second;
}

void FolderCache::put(std::span<const std::string> segments, std::size_t k, const std::vector<GoogleItem>& folders) {
  // A stored empty list would read as a hit saying there are no folders until it aged out.
  // Returning here also leaves an earlier entry as it was.
  if (folders.empty()) return;
  const std::string key = prefix_key(segments, k);
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(key, std::make_pair(Clock::now(), folders));
}

void FolderCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace quillory::desktop
