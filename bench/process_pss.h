// The memory a process tree holds, as the benches that run the real program
// read it: the PSS of the process and of every process under it (the web
// engine's web and network processes), from /proc/PID/smaps_rollup. PSS
// splits each page among the processes that map it, so trees measured one
// at a time add up to what they cost the machine.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace quillory::bench {

struct TreePss {
  double total_mb = 0;
  std::map<std::string, double> parts_mb;  // "program", "web", "network", "other"
};

[[nodiscard]] TreePss tree_pss(pid_t root);

// How long the tray memory figures leave a closed window hidden before they
// read: TRAY_MEMORY_HIDDEN seconds, 30 when unset.
[[nodiscard]] double tray_memory_hidden_s();

// "91.2 MB (program 68.5, network 20.1, web 2.6)".
[[nodiscard]] std::string describe(const TreePss& pss);

}  // namespace quillory::bench
