// New files and replaced files under a folder descriptor.
#include "core/themes/ops/theme_file_write.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "core/ids/ulid.h"
#include "core/io/unique_fd.h"
#include "core/time/time.h"

namespace quillory {
namespace {

// The two failures differ in what is left on disk: after not_created the call has made no file,
// while after not_saved a file with some or all of the bytes stands under the name.
enum class WriteEnd { done, not_created, not_saved };

WriteEnd write_new(int dir, const std::string& name, std::string_view bytes) {
  UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd.ok()) return WriteEnd::not_created;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than offered: of 10 bytes with 4 taken, the next pass offers
    // the 6 from offset 4.
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // An interrupted write took nothing, so the same range is offered again.
      if (errno == EINTR) continue;
      return WriteEnd::not_saved;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0 || fd.close_now() != 0) return WriteEnd::not_saved;
  return WriteEnd::done;
}

}  // namespace

Status theme_file_write_new_at(const ThemeFolderFd& dir, const std::string& name, std::string_view bytes) {
  switch (write_new(dir.fd.get(), name, bytes)) {
    case WriteEnd::done: return {};
    case WriteEnd::not_created: return fail(theme_refusal("A theme file could not be created."));
    case WriteEnd::not_saved: break;
  }
  return fail(theme_refusal("A theme file could not be saved."));
}

Status theme_file_replace_at(const ThemeFolderFd& dir, const std::string& name, std::string_view bytes,
                             std::string_view error) {
  auto ulid = new_ulid_at(time_now_ms());
  if (!ulid) return fail(theme_refusal(error));
  const std::string temp = std::string(kThemeTemporaryPrefix) + *ulid + ".tmp";
  const WriteEnd end = write_new(dir.fd.get(), temp, bytes);
  // Nothing was created under the temporary name, so there is nothing of this call's to delete.
  if (end == WriteEnd::not_created) return fail(theme_refusal(error));
  // The rename runs only once write_new has synced the bytes, so `name` goes from the old content
  // to the complete new one and is at no time half written.
  if (end != WriteEnd::done || ::renameat(dir.fd.get(), temp.c_str(), dir.fd.get(), name.c_str()) != 0) {
    ::unlinkat(dir.fd.get(), temp.c_str(), 0);
    return fail(theme_refusal(error));
  }
  // The rename is already done here, so an error from this flush comes with the new bytes under
  // `name` and no temporary file left.
  if (::fsync(dir.fd.get()) != 0) return fail(theme_refusal(error));
  return {};
}

}  // namespace quillory
