// The application handle: what every desktop task carries to reach the
// runtimes and the shared states of the program, found by type.
//
//   handle->manage(std::make_shared<PopState>());
//   if (auto pop = handle->state<PopState>()) { ... }
//
// A state is registered once at start-up and never replaced; `state<T>()`
// answers none while T is not registered, and a task then does nothing.
// Threads: any thread; the registry is behind its own mutex, held only to
// find or add an entry.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

class AppHandle {
 public:
  explicit AppHandle(Runtime& runtime) : runtime_(runtime) {}
  AppHandle(const AppHandle&) = delete;
  AppHandle& operator=(const AppHandle&) = delete;

  [[nodiscard]] Runtime& runtime() const { return runtime_; }

  // Registers (or, for tests and a restart of the back end, replaces) T.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    states_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  void forget() {
    std::lock_guard lock(mutex_);
    states_.erase(std::type_index(typeid(T)));
  }
  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  Runtime& runtime_;
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace quillory::desktop
