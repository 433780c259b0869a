// Test support: watches every heap block released while a watch is on, and
// tells whether one of them still held any of the watched byte strings, so a
// test can show that no copy of a secret is freed without being wiped.
//
// It rides on AddressSanitizer's allocator, which calls a free hook with each
// block (any thread, malloc and operator new alike) before it poisons it; the
// hook only reads the block and allocates nothing. Without AddressSanitizer
// there is no hook: available() is false and the test should skip.
//
//   FreedMemoryWatch watch({"pässwörd", "tail-of-it"});
//   ... the code under test, which frees what it used ...
//   EXPECT_EQ(watch.stop(), 0u);   // no released block held either text
//
// One watch at a time; the watched texts must outlive it and must not live
// in a block that is freed while it is on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace quillory::test {

class FreedMemoryWatch {
 public:
  static constexpr std::size_t kMaxTexts = 8;

  FreedMemoryWatch(std::initializer_list<std::string_view> texts) {
    std::size_t n = 0;
    for (auto t : texts) {
      if (n < kMaxTexts && !t.empty()) state().texts[n++] = t;
    }
    state().count = n;
    state().found.store(0);
    install();
    state().on.store(true);
  }
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;
  ~FreedMemoryWatch() { stop(); }

  [[nodiscard]] static bool available() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
  }

  // Ends the watch; answers how many released blocks held a watched text.
  std::size_t stop() {
    state().on.store(false);
    return state().found.load();
  }

 private:
  struct State {
    std::atomic<bool> on{false};
    std::atomic<std::size_t> found{0};
    std::string_view texts[kMaxTexts];
    std::size_t count = 0;
  };

  static State& state() {
    static State s;
    return s;
  }

#if defined(__SANITIZE_ADDRESS__)
  static void on_malloc(const volatile void*, std::size_t) {}

  static void on_free(const volatile void* block) {
    State& s = state();
    if (block == nullptr || !s.on.load(std::memory_order_relaxed)) return;
    const std::size_t size = __sanitizer_get_allocated_size(block);
    const void* bytes = const_cast<const void*>(block);
    for (std::size_t i = 0; i < s.count; ++i) {
      if (memmem(bytes, size, s.texts[i].data(), s.texts[i].size()) != nullptr) {
        s.found.fetch_add(1);
        return;
      }
    }
  }

  static void install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    (void)installed;
  }
#else
  static void install() {}
#endif
};

}  // namespace quillory::test
