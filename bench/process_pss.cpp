/*
 * Adds up the memory of a process tree from one snapshot of the process list: from the root it
 * follows parent links down, reads each process's share and files it under a kind. The result can
 * then be worded with the largest kind first.
 */
#include "bench/process_pss.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "tests/smoke/proc_entries.h"

namespace quillory::bench {

namespace {

// The colon in the match keeps out lines such as "Pss_Anon:". The kernel gives kB, so "Pss: 2048
// kB" comes back as 2; a process whose file cannot be read counts as 0.
double pss_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("Pss:")) return std::stod(line.substr(4)) / 1024;
  }
  return 0;
}

// Linux keeps 15 characters of a process name, so the prefixes stop there.
std::string kind_of(const smoke::ProcEntry& p, pid_t root) {
  if (p.pid == root) return "program";
  if (p.name.starts_with("WebKitWebProces")) return "web";
  if (p.name.starts_with("WebKitNetworkPr")) return "network";
  return "other";
}

}  // namespace

TreePss tree_pss(pid_t root) {
  const auto all = smoke::proc_entries();
  TreePss out;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    const auto self = std::find_if(all.begin(), all.end(), [&](const smoke::ProcEntry& p) { return p.pid == pid; });
    // A pid absent from the snapshot adds nothing, so an absent root gives a total of 0 and no
    // parts.
    if (self == all.end()) continue;
    const double mb = pss_mb(pid);
    out.parts_mb[kind_of(*self, root)] += mb;
    out.total_mb += mb;
    for (const auto& p : all) {
      if (p.parent == pid) todo.push_back(p.pid);
    }
  }
  return out;
}

double tray_memory_hidden_s() {
  const char* hidden = std::getenv("TRAY_MEMORY_HIDDEN");
  return hidden != nullptr ? std::atof(hidden) : 30;
}

std::string describe(const TreePss& pss) {
  // The map is ordered by name; the copy can be sorted by size.
  std::vector<std::pair<std::string, double>> parts(pss.parts_mb.begin(), pss.parts_mb.end());
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f MB (", pss.total_mb);
  std::string text = buffer;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%s %.1f", i > 0 ? ", " : "", parts[i].first.c_str(), parts[i].second);
    text += buffer;
  }
  return text + ")";
}

}  // namespace quillory::bench
