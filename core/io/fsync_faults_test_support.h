// Test support: the test program's fsync replaced by one that fails with EIO
// for the descriptors a test picks, as a disk that cannot flush would; every
// other call goes to the C library's. The replacement serves the libraries
// the program loads as well, so the code under test meets it unchanged.
//
//   FsyncFaults faults([](int fd) { return fd_is_folder_holding(fd, "theme-id"); });
//   ... the operation under test ...       // faults end with the value
//
// It defines fsync: include it in one test file of a program only.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <utility>

namespace quillory::testing {

using FsyncPick = std::function<bool(int fd)>;

struct FsyncFaultState {
  std::mutex mutex;
  FsyncPick pick;
};

inline FsyncFaultState& fsync_fault_state() {
  static FsyncFaultState state;
  return state;
}

// While it lives, fsync fails for each descriptor `pick` answers true for.
class FsyncFaults {
 public:
  explicit FsyncFaults(FsyncPick pick) {
    std::lock_guard lock(fsync_fault_state().mutex);
    fsync_fault_state().pick = std::move(pick);
  }
  FsyncFaults(const FsyncFaults&) = delete;
  FsyncFaults& operator=(const FsyncFaults&) = delete;
  ~FsyncFaults() {
    std::lock_guard lock(fsync_fault_state().mutex);
    fsync_fault_state().pick = nullptr;
  }
};

// Whether `fd` is an open folder with an entry named `name`.
inline bool fd_is_folder_holding(int fd, const char* name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace quillory::testing

extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
  {
    auto& state = quillory::testing::fsync_fault_state();
    std::lock_guard lock(state.mutex);
    if (state.pick && state.pick(fd)) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}
