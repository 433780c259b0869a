// The web engine's helper processes of a check (its web and network
// processes, children of the check's own process). The network process
// outlives the loop and writes its storage files (storage/<origin>/origin)
// into the data folder as it ends, which is when the check itself ends: after
// the check has removed that folder. A check that removes its folders ends
// these processes first:
//
//   quillory::smoke::end_web_processes();
//   std::filesystem::remove_all(dir);
//
// Threads: after the shell's loop has ended.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/smoke/proc_entries.h"

namespace quillory::smoke {

// Kills every web engine process this process started and waits (at most
// ten seconds) until each has ended. They are left to be reaped with the
// check: a zombie writes nothing.
inline void end_web_processes() {
  std::vector<pid_t> ended;
  for (const auto& p : proc_entries()) {
    if (p.parent == ::getpid() && p.name.starts_with("WebKit") && ::kill(p.pid, SIGKILL) == 0) ended.push_back(p.pid);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const pid_t pid : ended) {
    while (std::chrono::steady_clock::now() < deadline) {
      const auto p = proc_entry(pid);
      if (!p || p->state == 'Z') break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace quillory::smoke
