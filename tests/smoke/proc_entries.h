// The processes on the machine as /proc/PID/stat names them, for the checks
// and benches that look for the processes a program started (the web
// engine's web and network processes are its children).
// Threads: any.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quillory::smoke {

struct ProcEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
  char state = '?';  // 'Z' once it has ended and waits to be reaped
};

// One process, or none when it is gone.
inline std::optional<ProcEntry> proc_entry(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The name may hold spaces and parentheses: the fields after it start past the last ')'.
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) return std::nullopt;
  return ProcEntry{pid, static_cast<pid_t>(std::stol(stat.substr(close + 4))), stat.substr(open + 1, close - open - 1),
                   stat[close + 2]};
}

inline std::vector<ProcEntry> proc_entries() {
  std::vector<ProcEntry> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto p = proc_entry(static_cast<pid_t>(std::stol(name)))) all.push_back(std::move(*p));
  }
  return all;
}

}  // namespace quillory::smoke
