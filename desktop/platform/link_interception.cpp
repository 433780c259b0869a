/*
 * Holds the script that hands chosen link clicks to the shell's opener, as one compile-time
 * string. When run, the script returns at once if the bridge object is absent or its own marker is
 * already set, so a second run adds no second listener. It takes `invoke` and the URL constructor
 * at load time, and a click uses those even if the page replaces them later.
 */
#include "desktop/platform/link_interception.h"

namespace quillory::platform {

namespace {

// Listens on the window in the bubbling phase, so the page's own handlers
// (which may take a click themselves) run first.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const shell = window.__QUILLORY_SHELL__;
  if (!shell || window.__QUILLORY_LINKS__) return;
  Object.defineProperty(window, '__QUILLORY_LINKS__', { value: true, writable: false, configurable: false });
  const invoke = shell.invoke;
  const OPENED = ['http:', 'https:', 'mailto:', 'tel:'];
  const URLCtor = URL;
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Element
      && node.tagName.toUpperCase() === 'A' && typeof node.href === 'string' && node.href !== '');
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URLCtor(link.href); } catch (e) { return; }
    if (!OPENED.includes(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch((e) => console.error(e));
  });
})();
)JS";

}  // namespace

// The view points at a constant, so it stays valid for the whole run.
std::string_view link_interception_script() { return kScript; }

}  // namespace quillory::platform
