// Turning a file or folder dialog's answer into a local path.
//
// A path answer is the result unchanged. A URL answer is converted: a file URL
// without a host (or with the host localhost) gives its percent-decoded path;
// a URL that cannot be a base, another host, another scheme, a segment that
// does not decode to valid UTF-8 or that decodes to a "/" or a NUL fails. A
// failure carries no message: each caller answers its own error. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory::desktop {

[[nodiscard]] std::optional<std::string> dialog_path_to_local(std::string_view answer);

}  // namespace quillory::desktop
