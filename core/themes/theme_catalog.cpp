#include "core/themes/theme_catalog.h"

#include "core/store/settings_table.h"
#include "core/themes/ids/theme_ids.h"

namespace quillory {

Result<std::vector<std::string>> theme_catalog_installed(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto stored, settings_read_value(conn, "catalog_themes"));
  return theme_catalog_ids(stored);
}

}  // namespace quillory
