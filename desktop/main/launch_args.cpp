/*
 * Sorts the arguments after the program's path into two flags and a file list; an unknown "--"
 * option is dropped, while "-x" counts as a file.
 */
#include "desktop/main/launch_args.h"

namespace quillory::desktop {

LaunchRequest launch_request(const std::vector<std::string>& args) {
  LaunchRequest r;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--quick") {
      r.quick = true;
    } else if (a == "--minimized") {
      r.minimized = true;
    } else if (!a.starts_with("--")) {
      r.files.push_back(a);
    }
  }
  return r;
}

}  // namespace quillory::desktop
