// Test support: a shelf that may reach a plain-http loopback server, which
// the program's own shelf never can.
#pragma once

#include <memory>
#include <string>

#include "desktop/themes/theme_shelf_state.h"

namespace quillory::desktop {

struct ThemeShelfTestAccess {
  static std::shared_ptr<ThemeShelf> loopback(std::string origin) {
    auto shelf = theme_shelf_new(std::move(origin));
    shelf->loopback_http_ = true;
    return shelf;
  }
};

}  // namespace quillory::desktop
