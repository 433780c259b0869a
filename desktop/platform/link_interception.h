// The script every window runs after the shell's bridge: a left click on a
// link (an "A" element with an address along the event's path), with neither
// Meta nor Alt held, whose target is "_blank" or with Ctrl or Shift held, and
// whose address is "http:", "https:", "mailto:" or "tel:", has its default
// cancelled and the address goes to the shell's opener
// ("plugin:opener|open_url"). Every other click is left to the page; a click
// the page has already cancelled is left alone. It reaches the opener through
// `window.__QUILLORY_SHELL__.invoke`, which the bridge script defines first.
#pragma once

#include <string_view>

namespace quillory::platform {

[[nodiscard]] std::string_view link_interception_script();

}  // namespace quillory::platform
