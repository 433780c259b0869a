#include "core/search/vault/vault_search_pool.h"

#include <algorithm>
#include <system_error>

namespace quillory {

namespace {

// The caller's thread and three helpers: past four, opening small bodies is
// bound by memory rather than by the cipher.
constexpr unsigned kSharedHelpers = 3;

}  // namespace

VaultSearchPool& VaultSearchPool::shared() {
  // Leaked on purpose: helpers parked at exit must not find it destroyed.
  static VaultSearchPool* const pool = new VaultSearchPool(kSharedHelpers);
  return *pool;
}

VaultSearchPool::VaultSearchPool(unsigned max_helpers) : max_helpers_(max_helpers) {}

VaultSearchPool::~VaultSearchPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  offered_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void VaultSearchPool::start_helpers(unsigned wanted) {
  while (threads_.size() < std::min(wanted, max_helpers_)) {
    try {
      threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      return;  // no more threads to be had: the runs make do with fewer
    }
  }
}

unsigned VaultSearchPool::run(unsigned helpers, const std::function<void()>& work) {
  unsigned offered = 0;
  if (helpers > 0) {
    std::lock_guard lock(mutex_);
    if (job_ == nullptr && !stopping_) {
      start_helpers(helpers);
      offered = std::min<unsigned>(helpers, static_cast<unsigned>(threads_.size()));
      if (offered > 0) {
        job_ = &work;
        ++run_number_;
        seats_ = offered;
      }
    }
  }
  if (offered == 0) {
    work();
    return 0;
  }
  offered_.notify_all();
  try {
    work();
  } catch (...) {
    (void)withdraw(offered);  // no helper may start `work` once this frame is gone
    throw;
  }
  return withdraw(offered);
}

unsigned VaultSearchPool::withdraw(unsigned offered) {
  std::unique_lock lock(mutex_);
  const unsigned took = offered - seats_;
  job_ = nullptr;  // a helper that wakes from here on finds nothing to take
  seats_ = 0;
  finished_.wait(lock, [&] { return active_ == 0; });
  return took;
}

void VaultSearchPool::serve() {
  std::uint64_t last_run = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    offered_.wait(lock, [&] { return stopping_ || (job_ != nullptr && seats_ > 0 && run_number_ != last_run); });
    if (stopping_) return;
    last_run = run_number_;
    --seats_;
    ++active_;
    const std::function<void()>* job = job_;
    lock.unlock();
    (*job)();
    lock.lock();
    if (--active_ == 0) finished_.notify_all();
  }
}

}  // namespace quillory
