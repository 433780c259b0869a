/*
 * Keeps a process-wide map from an html digest to the picture references of that body, with each
 * lookup and insert under one mutex.
 */
#include "core/notes/stored_body_memo.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/crypto/sha256.h"

namespace quillory {

namespace {

struct KeyHash {
  std::size_t operator()(const BodyHtmlKey& key) const noexcept {
    std::size_t h;
    // Takes the first sizeof(size_t) bytes of the 32-byte key.
    std::memcpy(&h, key.data(), sizeof h);  // the digest's bytes are already uniform
    return h;
  }
};

struct Memo {
  std::mutex mutex;
  std::unordered_map<BodyHtmlKey, std::vector<std::string>, KeyHash> entries;
};

Memo& memo() {
  static Memo m;
  return m;
}

}  // namespace

BodyHtmlKey stored_body_memo_key(std::string_view html) { return sha256_digest(html); }

std::optional<std::vector<std::string>> stored_body_memo_find(const BodyHtmlKey& key) {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  auto it = m.entries.find(key);
  if (it == m.entries.end()) return std::nullopt;
  // Returns a copy made under the lock, so it outlasts a later clear.
  return it->second;
}

void stored_body_memo_remember(const BodyHtmlKey& key, std::vector<std::string> picture_refs) {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  // A full memo is emptied before the insert, even when the key is already in it.
  if (m.entries.size() >= kStoredBodyMemoMaxEntries) m.entries.clear();
  m.entries.insert_or_assign(key, std::move(picture_refs));
}

}  // namespace quillory
