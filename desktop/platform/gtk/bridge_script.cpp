/*
 * Holds the page's side of the bridge as one script text and fills in the window's label. In the
 * page, invoke sends a Uint8Array as the body of a POST to the ipc scheme and other arguments
 * through the script-message handler; either way the promise is settled from an envelope or from
 * raw bytes. listen keeps a handler under the id its command returns, and deliver finds handlers
 * by event name. A second run in the same document stops at once, and so does a run without the
 * message handler, which leaves the shell object undefined.
 */
#include "desktop/platform/gtk/bridge_script.h"

#include "core/json/json_writer.h"

namespace quillory::platform::gtk {

namespace {

// Everything the page could later replace (JSON.parse, the handler object,
// Map) is taken once here, before any page script runs.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__QUILLORY_SHELL__) return;
  const label = __LABEL__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quillory;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const listeners = new Map();

  const send = window.fetch.bind(window);
  const bufferOf = Response.prototype.arrayBuffer;
  const textOf = Response.prototype.text;
  const typeOf = (response) => response.headers.get('Content-Type');

  // A bytes answer is held by the shell under a one-time token, since a
  // reply cannot carry an ArrayBuffer; the bytes come back as the body.
  function collect(token) {
    return send('ipc://localhost/answer/' + encodeURIComponent(token), { cache: 'no-store' }).then((response) => {
      if (!response.ok) throw 'the answer could not be collected';
      return bufferOf.call(response);
    });
  }

  // The shell sends every answer's envelope as the reply's error text, so it
  // arrives as the rejection's message; a call that resolves was dropped
  // unanswered.
  function call(command, args) {
    return post({ command, args }).then(() => {
      throw 'the call of ' + command + ' was not answered';
    }, (failure) => {
      const envelope = parse(failure && failure.message);
      if (!envelope.ok) throw envelope.error;
      if (typeof envelope.bytes === 'string') return collect(envelope.bytes);
      return envelope.value;
    });
  }

  // Raw bytes travel as the body of a POST to the ipc scheme, answered with
  // the same envelope, or with the bytes themselves for a bytes answer.
  function callRaw(command, bytes) {
    return send('ipc://localhost/' + encodeURIComponent(command), { method: 'POST', body: bytes })
      .then((response) => {
        if (typeOf(response) === 'application/octet-stream') return bufferOf.call(response);
        return textOf.call(response).then((text) => {
          const envelope = parse(text);
          if (envelope.ok) return envelope.value;
          throw envelope.error;
        });
      });
  }

  function invoke(command, args) {
    if (typeof command !== 'string') return Promise.reject('the command name is not a string');
    if (args instanceof Uint8Array) return callRaw(command, args);
    if (args === undefined || args === null) args = {};
    try {
      return call(command, args);
    } catch (e) {
      return Promise.reject('the arguments of ' + command + ' could not be sent: ' + String(e));
    }
  }

  async function listen(event, handler) {
    const id = await invoke('plugin:event|listen', { event });
    let byId = listeners.get(event);
    if (!byId) {
      byId = new Map();
      listeners.set(event, byId);
    }
    byId.set(id, handler);
    return async () => {
      const current = listeners.get(event);
      if (current) current.delete(id);
      await invoke('plugin:event|unlisten', { event, id });
    };
  }

  function convertFileSrc(path, scheme) {
    const name = scheme || 'asset';
    const parts = String(path).split('/').filter((p) => p.length > 0);
    return name + '://localhost/' + parts.map(encodeURIComponent).join('/');
  }

  function deliver(event, payloadText) {
    if (event === 'quillory:drag-drop') {
      // Files dragged over the window: the page's own window event.
      try {
        window.dispatchEvent(new CustomEvent(event, { detail: parse(payloadText) }));
      } catch (e) {
        console.error(e);
      }
      return;
    }
    const byId = listeners.get(event);
    if (!byId) return;
    let payload;
    try {
      payload = parse(payloadText);
    } catch (e) {
      return;
    }
    for (const handler of Array.from(byId.values())) {
      try {
        handler(payload);
      } catch (e) {
        console.error(e);
      }
    }
  }

  // A press on an element marked data-drag-region moves the frameless window
  // ("deep": anywhere inside it, else on the element itself); controls
  // inside the region keep their own clicks, and a double press maximises
  // or restores.
  const CONTROLS = 'button, a[href], input, textarea, select, label, summary, [contenteditable=""], ' +
    '[contenteditable="true"], [role=button], [role=tab], [role=menuitem], [role=link], [draggable="true"]';
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-drag-region]');
    if (!region) return;
    if (region.getAttribute('data-drag-region') !== 'deep' && region !== event.target) return;
    const control = event.target.closest(CONTROLS);
    if (control && region.contains(control)) return;
    const verb = event.detail === 2 ? 'toggle_maximize' : 'start_dragging';
    invoke('plugin:window|' + verb, { label }).catch(() => {});
  }, true);

  Object.defineProperty(window, '__QUILLORY_SHELL__', {
    value: Object.freeze({ label, invoke, listen, convertFileSrc, deliver }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)JS";

}  // namespace

// Makes the script for one window by putting the label, as a JSON string literal, where the
// placeholder stands. The template has no quotes around the placeholder because the literal brings
// its own: for a label of main, the line const label = __LABEL__; becomes const label = "main"; in
// the result. The script then exposes the label to the page and sends it along with the window
// drag and maximise commands. Each call edits its own copy of the template.
std::string bridge_init_script(std::string_view label) {
  std::string script(kScript);
  JsonWriter w;
  // A JSON string is also a valid JavaScript string, and its escaping of quotes and backslashes
  // keeps a label that holds them from ending the literal early.
  w.string(label);
  const std::string literal = w.take();
  constexpr std::string_view placeholder = "__LABEL__";
  // Just the first occurrence is replaced, so the placeholder must not appear earlier in the
  // template, not even in a script comment: the label would land there and the real place stay
  // unfilled. Were it missing altogether, find would give npos and replace would throw
  // std::out_of_range. The search is over before the label goes in, so a label containing the
  // placeholder's own text does no harm.
  script.replace(script.find(placeholder), placeholder.size(), literal);
  return script;
}

}  // namespace quillory::platform::gtk
