// The few helper threads a Vault search shares its opening work with. They
// are started on first use and kept, parked, for the life of the process, so
// a search pays a wake-up instead of a thread start, and a search on a busy
// machine never waits for a helper that has not started: help that comes late
// is simply not taken.
//
// Threads: run() may be called from any number of threads at once; the pool
// serves one run at a time, and a run that finds it serving another goes on
// with the caller's thread alone. The helpers hold nothing between runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillory {

class VaultSearchPool {
 public:
  // The process's pool (never destroyed, so no helper outlives it).
  [[nodiscard]] static VaultSearchPool& shared();

  explicit VaultSearchPool(unsigned max_helpers);
  ~VaultSearchPool();
  VaultSearchPool(const VaultSearchPool&) = delete;
  VaultSearchPool& operator=(const VaultSearchPool&) = delete;

  // Runs `work` on the calling thread and on up to `helpers` helpers at once;
  // returns once the caller's call has returned and every helper that took
  // the work has returned too. `work` must end by itself when there is nothing
  // left to do (each helper may call it once, or not at all). Answers how many
  // helpers took it.
  unsigned run(unsigned helpers, const std::function<void()>& work);

 private:
  void serve();
  void start_helpers(unsigned wanted);  // with mutex_ held
  // Ends the offer of the run under way and waits for the helpers inside its
  // work; answers how many took it.
  unsigned withdraw(unsigned offered);

  const unsigned max_helpers_;
  std::mutex mutex_;
  std::condition_variable offered_, finished_;
  std::vector<std::thread> threads_;
  const std::function<void()>* job_ = nullptr;  // the run being served, or none
  std::uint64_t run_number_ = 0;                 // of the latest run offered
  unsigned seats_ = 0;                           // helpers the run still takes
  unsigned active_ = 0;                          // helpers inside the run's work
  bool stopping_ = false;
};

}  // namespace quillory
