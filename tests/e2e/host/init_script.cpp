/*
 * Builds the script for one window from three parts: the bridge with label and token filled in,
 * the platform's link interception, and a click guard. In the page, `invoke` posts a command and
 * unwraps the envelope, while `readEvents` starts at once and passes each event of the stream to
 * `deliver`, which calls the handlers kept in `listeners`. `listen` registers with the host first,
 * then waits for `ready`, which resolves when a line starting with ":" arrives on the stream. The
 * host therefore has to send such a comment line, or no `listen` call completes.
 */
#include "tests/e2e/host/init_script.h"

#include <algorithm>

#include "desktop/platform/link_interception.h"

namespace quillory::testhost {
namespace {

// The label and the token are spliced in as string literals; both are checked
// to hold only letters, digits, "-" and "_", so nothing can end the literal.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const LABEL = '@LABEL@';
  const TOKEN = '@TOKEN@';
  const BASE = '/w/' + LABEL;
  // Held now, so page code that replaces them later cannot reach the bridge.
  const fetchNow = window.fetch.bind(window);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const listeners = new Map();
  const DRAG_EVENT = 'quillory:drag-drop';
  let nextId = 1;
  let streamReady;
  const ready = new Promise((resolve) => { streamReady = resolve; });

  async function invoke(command, args) {
    const raw = args instanceof Uint8Array;
    let response;
    try {
      response = await fetchNow(BASE + '/ipc/' + encodeURIComponent(command), {
        method: 'POST',
        headers: {
          'X-Test-Token': TOKEN,
          'X-Accept-Envelope': 'gzip',
          'Content-Type': raw ? 'application/octet-stream' : 'application/json',
        },
        body: raw ? args : stringify(args === undefined || args === null ? {} : args),
        cache: 'no-store',
      });
    } catch (e) {
      throw 'the test host could not be reached: ' + String(e);
    }
    // A bytes answer is the body itself: the page gets an ArrayBuffer.
    if (response.headers.get('Content-Type') === 'application/octet-stream') return response.arrayBuffer();
    let envelope;
    try {
      // A large answer comes gzip-compressed (the host says so); inflating it
      // here is far cheaper than the browser handing over the whole text.
      const packed = response.headers.get('X-Envelope-Encoding') === 'gzip';
      envelope = parse(packed
        ? await new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).text()
        : await response.text());
    } catch (e) {
      throw 'the test host answered ' + response.status + ' without an envelope';
    }
    if (envelope && envelope.ok === true) return envelope.value;
    throw envelope ? envelope.error : 'the test host answered an empty envelope';
  }

  function deliver(event, payloadJsonText) {
    if (event === DRAG_EVENT) {
      // Files dragged over the window, as the shell reports them to the page.
      try {
        window.dispatchEvent(new CustomEvent(DRAG_EVENT, { detail: parse(payloadJsonText) }));
      } catch (e) {
        console.error('a drag report that is not JSON was dropped');
      }
      return;
    }
    const handlers = listeners.get(event);
    if (!handlers || handlers.size === 0) return;
    let payload;
    try {
      payload = parse(payloadJsonText);
    } catch (e) {
      console.error('an event payload that is not JSON was dropped: ' + event);
      return;
    }
    for (const handler of [...handlers.values()]) {
      try { handler(payload); } catch (e) { console.error(e); }
    }
  }

  async function listen(event, handler) {
    await invoke('plugin:event|listen', { event });
    await ready;
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return async () => {
      const handlers = listeners.get(event);
      if (handlers) handlers.delete(id);
      await invoke('plugin:event|unlisten', { event, id });
    };
  }

  function convertFileSrc(path, scheme) {
    return location.origin + '/' + (scheme || 'asset') + '/' + encodeURIComponent(path);
  }

  // Server-Sent Events: "event:" and "data:" lines, a blank line ends one.
  async function readEvents() {
    let response;
    try {
      response = await fetchNow(BASE + '/events', { headers: { 'X-Test-Token': TOKEN }, cache: 'no-store' });
    } catch (e) {
      console.error('the event stream could not be opened: ' + String(e));
      return;
    }
    const reader = response.body.getReader();
    const decoder = new TextDecoder('utf-8');
    let buffer = '';
    let name = 'message';
    let data = [];
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let cut;
      while ((cut = buffer.search(/\r\n|\r|\n/)) >= 0) {
        const line = buffer.slice(0, cut);
        buffer = buffer.slice(cut + (buffer.startsWith('\r\n', cut) ? 2 : 1));
        if (line === '') {
          if (data.length > 0) deliver(name, data.join('\n'));
          name = 'message';
          data = [];
        } else if (line.startsWith(':')) {
          streamReady();
        } else {
          const colon = line.indexOf(':');
          const field = colon < 0 ? line : line.slice(0, colon);
          let text = colon < 0 ? '' : line.slice(colon + 1);
          if (text.startsWith(' ')) text = text.slice(1);
          if (field === 'event') name = text;
          else if (field === 'data') data.push(text);
        }
      }
    }
  }

  // The shell keeps the window on the program's page: no new windows, and no
  // navigation to another origin (the WebKitGTK shell refuses both in its
  // policy decisions; here the page's own navigation events serve).
  Object.defineProperty(window, 'open', { value: () => null, writable: false, configurable: false });
  const leaves = (url) => {
    try { return new URL(url, location.href).origin !== location.origin; } catch (e) { return true; }
  };
  if (window.navigation) {
    window.navigation.addEventListener('navigate', (event) => {
      if (leaves(event.destination.url) && event.cancelable) event.preventDefault();
    });
  }
  Object.defineProperty(window, '__QUILLORY_SHELL__', {
    value: Object.freeze({ label: LABEL, invoke, listen, convertFileSrc, deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  readEvents();
})();
)JS";

// After the opener's link handling: a link click nobody took does not open a
// new browser tab or window either (the WebKitGTK shell refuses those in its
// policy decisions).
constexpr std::string_view kKeepInWindow = R"JS((() => {
  'use strict';
  window.addEventListener('click', (event) => {
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link) return;
    const target = (link.getAttribute('target') || '').toLowerCase();
    if ((target !== '' && target !== '_self') || event.ctrlKey || event.shiftKey || event.metaKey) {
      event.preventDefault();
    }
  });
})();
)JS";

// Replaces the first occurrence only and leaves the text alone when there is none. That is enough
// for the template, where each marker stands once: the script derives `BASE` from `LABEL` instead
// of repeating the marker. A second use of a marker in the template would stay unfilled.
void replace(std::string& text, std::string_view what, std::string_view with) {
  auto at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

// Compares character ranges instead of calling `isalnum`, so the result does not depend on the
// locale and bytes above 127 fail. "main" and "pop_2" pass; an empty text, "a b", "a'b" and 129
// letters do not. The script also relies on this when it puts the label into `/w/<label>` without
// encoding it and sends the token as a header value, so a wider set would need changes there too.
bool token_text_ok(std::string_view text) {
  return !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Returns an empty string when the label or the token is refused, so a caller has to check for
// that before serving the result as a script.
std::string init_script(std::string_view label, std::string_view token) {
  if (!token_text_ok(label) || !token_text_ok(token)) return {};
  // A copy for this call; the shared template keeps its markers for the next window.
  std::string script(kScript);
  // The order of the two replacements does not matter: "@" is not an accepted character, so a
  // label cannot bring in a second `@TOKEN@`.
  replace(script, "@LABEL@", label);
  // Ends up in a constant inside the script's closure, from where `invoke` and `readEvents` send
  // it as `X-Test-Token`. The bridge object offers the page the label but not the token.
  replace(script, "@TOKEN@", token);
  // Has to end its last statement with a semicolon: the part added next opens with a parenthesis,
  // which JavaScript would otherwise read as a call on whatever comes before it.
  script += platform::link_interception_script();
  // Goes last because listeners on the same target and phase run in the order they were added. By
  // its test, a plain click on a link with no target or with `_self` goes through, while
  // `target="_blank"` or a click with Ctrl, Shift or Meta held is cancelled.
  script += kKeepInWindow;
  return script;
}

}  // namespace quillory::testhost
