#include "core/themes/theme_catalog.h"

#include "core/store/settings_table.h"
#include "core/theme_ids/theme_ids.h"

namespace quillory {

Result<std::vector<std::string>> theme_catalog_installed(Connection& conn) {
  auto stored = settings_read_value(conn, "catalog_themes");
  if (!stored) return fail(std::move(stored.error()));
  return theme_catalog_ids(*stored);
}

}  // namespace quillory
