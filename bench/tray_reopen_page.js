// The page side of the tray reopen figure (bench/tray_reopen_figures.cpp
// serves it beside the main page): reports, through the "reopen_mark" call
// only the measuring program answers, the moments a user would see, each
// just after the frame that shows it was drawn:
//   script  this script ran (the page's documents are parsed);
//   cards   the first frame with cards in the stream, loaded or not;
//   filled  the first frame with cards and none still waiting for its note.
// `at` is wall-clock milliseconds, so the program can set them against the
// moment it chose "Open Quillory"; `origin` is when the page's load began.
(() => {
  'use strict';
  // The main window's page has no window parameter; others leave it alone.
  if (new URLSearchParams(window.location.search).has('w')) return;
  const shell = window.__QUILLORY_SHELL__;
  const now = () => performance.timeOrigin + performance.now();
  const mark = (what, at = now()) => shell.invoke('reopen_mark', { what, at, origin: performance.timeOrigin })
    .catch(() => {});
  // The document's own moments (its parse, its deferred scripts, its first
  // paint), for the program's step-by-step listing; "traced" ends them.
  const trace = () => {
    const o = performance.timeOrigin;
    const nav = performance.getEntriesByType('navigation')[0];
    if (nav) for (const k of ['responseEnd', 'domInteractive', 'domContentLoadedEventEnd']) mark(`page ${k}`, o + nav[k]);
    for (const p of performance.getEntriesByType('paint')) mark(`page ${p.name}`, o + p.startTime);
    mark('traced');
  };
  const afterFrame = (then) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = then;
    channel.port2.postMessage(null);
  };

  mark('script');
  let cards = false;
  const look = () => {
    const shown = document.querySelector('.stream article') !== null;
    if (shown && !cards) {
      cards = true;
      afterFrame(() => mark('cards'));
    }
    if (shown && document.querySelector('.stream .skel') === null) {
      afterFrame(() => {
        mark('filled');
        trace();
      });
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();
