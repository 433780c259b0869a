// Settings key removal.
#include "core/store/settings_delete.h"

#include "core/store/query.h"

namespace quillory {

Status settings_delete(Connection& conn, std::string_view key) {
  return exec(conn, "DELETE FROM settings WHERE key=?1", {key});
}

}  // namespace quillory
