// The checks a chosen mirror folder passes before it is stored: a local
// absolute path, an existing folder (a link to one does not count), the path
// check every page path passes, both it and the data folder resolvable, not
// the data folder nor inside it (by whole components and by file identity),
// and the path as the path check answers it (links in its parents resolved)
// valid UTF-8. Each refusal is the `mirror_folder` error with its own
// sentence; nothing is stored then.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "desktop/app/accessors.h"

namespace quillory::desktop {

// The text to store for the dialog's answer (the path check's answer), or the
// refusal. `data_dir` is asked for only after the folder itself passed (none:
// no store is open).
[[nodiscard]] Answer<std::string> mirror_folder_check(
    const std::string& answer, const std::function<Answer<std::filesystem::path>()>& data_dir);

}  // namespace quillory::desktop
