// The highest value a reading (a memory figure) takes while some work runs:
// read at the start, then every `every` on a thread of its own until stop().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace quillory::bench {

class PeakSampler {
 public:
  PeakSampler(std::function<std::uint64_t()> read, std::chrono::milliseconds every)
      : read_(std::move(read)), base_(read_()), peak_(base_), thread_([this, every] {
          while (running_) {
            note(read_());
            std::this_thread::sleep_for(every);
          }
        }) {}
  PeakSampler(const PeakSampler&) = delete;
  PeakSampler& operator=(const PeakSampler&) = delete;
  ~PeakSampler() { stop(); }

  // Stops the sampling (once a last reading is in) and answers the peak.
  std::uint64_t stop() {
    if (thread_.joinable()) {
      running_ = false;
      thread_.join();
      note(read_());
    }
    return peak_;
  }
  [[nodiscard]] std::uint64_t base() const { return base_; }

 private:
  void note(std::uint64_t now) {
    std::uint64_t seen = peak_;
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  }

  std::function<std::uint64_t()> read_;
  std::uint64_t base_;
  std::atomic<std::uint64_t> peak_;
  std::atomic<bool> running_ = true;
  std::thread thread_;
};

}  // namespace quillory::bench
