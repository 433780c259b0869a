#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

namespace {
thread_local bool tl_async_thread = false;
}

bool on_async_thread() { return tl_async_thread; }

Runtime::Runtime(std::size_t async_threads, std::size_t blocking_threads)
    : keep_running_(asio::make_work_guard(io_)), pool_(blocking_threads == 0 ? 1 : blocking_threads) {
  if (async_threads == 0) async_threads = 1;
  io_threads_.reserve(async_threads);
  for (std::size_t i = 0; i < async_threads; ++i) {
    io_threads_.emplace_back([this] {
      tl_async_thread = true;
      io_.run();
    });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  if (stopped_) return;
  stopped_ = true;
  keep_running_.reset();
  io_.stop();
  for (auto& t : io_threads_) t.join();
  pool_.stop();
  pool_.join();
}

}  // namespace quillory::desktop
