// The page built into this executable: the store that scripts/embed-page
// generates from the page build into the library quillory_page_assets, which
// every executable that serves the page links. Static data; any thread.
#pragma once

#include "desktop/app_context/embedded_assets.h"

namespace quillory::page_assets {

[[nodiscard]] const app_context::EmbeddedAssets& embedded_page();

}  // namespace quillory::page_assets
