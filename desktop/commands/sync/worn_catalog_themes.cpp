#include "desktop/commands/sync/worn_catalog_themes.h"

namespace quillory::desktop {

void state_record_worn_catalog_themes(AppState& /*app*/, std::span<const std::string> /*theme_ids*/) {}

}  // namespace quillory::desktop
