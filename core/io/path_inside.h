// Whether one resolved path lies inside another, compared component by
// component, so "/a/bc" is not inside "/a/b". Both paths must already be
// canonical: nothing here touches the file system. Pure; any thread.
#pragma once

#include <filesystem>

namespace quillory {

// True when `inner` is `outer` or lies below it.
[[nodiscard]] bool path_is_inside(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace quillory
