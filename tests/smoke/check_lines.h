// What a real-X check prints: one line a check, "ok" or "FAIL" and what was
// checked, with the failures counted for the check's exit code.
// Threads: any thread.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace quillory::smoke {

inline std::atomic<int> failures{0};

inline void expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

}  // namespace quillory::smoke
