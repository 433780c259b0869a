#include "desktop/runtime/runtime.h"

#include <malloc.h>

#include <mutex>

namespace quillory::desktop {

namespace {

thread_local bool tl_async_thread = false;
thread_local bool tl_pool_thread = false;

// Answers are built on pool threads and handed to other threads. With glibc's
// default of one arena per thread, a pool thread's arena grows for a large
// answer (a stream index of 50,000 notes is megabytes) and gives the memory
// back to the system when it is freed, so the next one faults every page in
// again: thousands of page faults a call, more than the store read costs.
// One shared arena serves every thread; each thread's own cache still serves
// small blocks without taking the arena's lock. Even one arena hands the top
// of its heap back once a few megabytes lie free there, which a large answer
// and its rows always leave, so the heap keeps up to 64 MiB free for the next
// call and only blocks of 32 MiB or more are mapped on their own. Set before
// the runtime's threads first allocate.
void share_one_malloc_arena() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  });
}

}  // namespace

void heap_release_free() { malloc_trim(0); }

bool on_async_thread() { return tl_async_thread; }
bool on_runtime_thread() { return tl_async_thread || tl_pool_thread; }

// The pool is built without threads of its own: ours attach to it, so each
// knows it is a pool thread. The arena setting comes before any thread starts.
Runtime::Runtime(std::size_t async_threads, std::size_t blocking_threads)
    : keep_running_((share_one_malloc_arena(), asio::make_work_guard(io_))), pool_(0) {
  if (blocking_threads == 0) blocking_threads = 1;
  pool_threads_.reserve(blocking_threads);
  for (std::size_t i = 0; i < blocking_threads; ++i) {
    pool_threads_.emplace_back([this] {
      tl_pool_thread = true;
      pool_.attach();
    });
  }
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
  for (auto& t : pool_threads_) t.join();
  pool_.join();
  // Work still queued is dropped, on both before either goes: a coroutine
  // queued on one may hold work counted on the other, which it gives back as
  // it is destroyed.
  io_.shutdown();
  pool_.shutdown();
}

}  // namespace quillory::desktop
