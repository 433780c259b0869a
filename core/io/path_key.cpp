/*
 * Builds a path's comparison key with realpath and lossy UTF-8 decoding.
 */
#include "core/io/path_key.h"

#include <cstdlib>
#include <memory>

#include "core/text/utf8_lossy.h"

namespace quillory {

std::string file_path_key(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates its result with malloc, hence free.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return text_decode_utf8_lossy(resolved ? std::string_view(resolved.get()) : std::string_view(path.native()));
}

}  // namespace quillory
