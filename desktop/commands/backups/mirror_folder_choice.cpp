// Checking a chosen mirror folder.
#include "desktop/commands/backups/mirror_folder_choice.h"

#include <sys/stat.h>

#include "core/io/path_inside.h"
#include "core/text/unicode.h"
#include "desktop/app/dialog_path.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

CommandError refusal(std::string_view message) { return command_error_new("mirror_folder", message); }

}  // namespace

Answer<std::string> mirror_folder_check(const std::string& answer,
                                        const std::function<Answer<std::filesystem::path>()>& data_dir) {
  constexpr std::string_view kDrive = "Choose a folder on a drive or a file share.";
  const auto local = dialog_path_to_local(answer);
  if (!local || !user_path_text_allowed(*local)) return std::unexpected(refusal(kDrive));
  // The folder as chosen, not where a link there leads: a link is no folder.
  // (The path check below resolves links and needs the path to exist, so
  // this comes between its rules on the text and the resolving, or a missing
  // folder would read as a bad path.)
  struct stat st {};
  if (::lstat(local->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected(refusal("Choose a folder that exists."));
  }
  const auto checked = check_user_path(*local);
  if (!checked) return std::unexpected(refusal(kDrive));
  auto data = data_dir();
  if (!data) return std::unexpected(data.error());
  std::error_code ec1, ec2;
  const auto chosen = std::filesystem::canonical(*checked, ec1);
  const auto store_dir = std::filesystem::canonical(*data, ec2);
  if (ec1 || ec2) {
    return std::unexpected(refusal(
        "Quillory couldn't read where that folder is. Check that it is reachable, then choose it again."));
  }
  bool inside = path_is_inside(chosen, store_dir);
  // The same folder reached under another name (a bind mount) counts too.
  for (auto p = chosen; !inside; p = p.parent_path()) {
    std::error_code ec;
    if (std::filesystem::equivalent(p, store_dir, ec) && !ec) inside = true;
    if (p == p.parent_path()) break;
  }
  if (inside) {
    return std::unexpected(refusal("Choose a folder outside the Quillory data folder, which already holds the backups."));
  }
  // Stored as the path check answered it (the name chosen, not where its
  // parents' links lead), so that is the text that must be UTF-8.
  if (!text_utf8_valid(checked->native())) {
    return std::unexpected(refusal("Quillory cannot save a folder with that name. Choose another."));
  }
  return checked->native();
}

}  // namespace quillory::desktop
