/*
 * Walks both paths in step and answers false at the first outer component that the inner path
 * lacks or spells differently.
 */
#include "core/io/path_inside.h"

namespace quillory {

bool path_is_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace quillory
