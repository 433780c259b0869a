// The figure of Claude's selection request, measured in the page with the
// Performance API: from the request reaching the page to the page sending
// its marked answer (the start of that call, read from resource timing),
// in a 100 KB note drawn in the stream with a selection in its middle;
// side by side with the browser parsing that note's HTML into a document and
// serialising it again. Interleaved, best of 5 (printed, not asserted).
import { backendCall } from './fixtures.mjs';
import { startBrowser, startHost } from './harness.mjs';

const ROUNDS = 5;
const best = (xs) => Math.min(...xs);
const paragraph = (i) => `<p>Paragraph ${i}: the quick <strong>brown</strong> fox jumps over the lazy dog near the harbor, twice.</p>`;

const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
const backend = (command, args) => backendCall(host, command, args);
try {
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.locator('.tab.is-active').waitFor({ timeout: 30000 });
  const stackId = (await backend('stack_list', { includeArchived: false }))[0].id;
  const parts = [];
  for (let i = 0; parts.join('').length < 100 * 1024; i++) parts.push(paragraph(i));
  const made = await backend('note_create', {
    stackId, new: { html: parts.join(''), color: null, kind: null, dueAt: null, createdAt: null, hashtags: false },
  });
  await page.locator(`article[data-id="${made.id}"] .card-body p`).nth(500).waitFor({ state: 'attached', timeout: 30000 });
  const html = (await backend('note_get', { id: made.id })).body.html;

  const times = await page.evaluate(async ([id, noteHtml, rounds]) => {
    const body = document.querySelector(`article[data-id="${id}"] .card-body`);
    const blocks = body.querySelectorAll('p');
    const pick = () => {
      const range = document.createRange();
      range.setStart(blocks[400].firstChild, 3);
      range.setEnd(blocks[420].lastChild, 2);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    };
    // When the page started its claude_selection call, from resource timing.
    const answered = (after) => new Promise((resolve) => {
      const look = () => performance.getEntriesByType('resource')
        .find((e) => e.name.includes('/ipc/claude_selection') && e.startTime >= after);
      const poll = () => { const hit = look(); if (hit) resolve(hit.startTime - after); else setTimeout(poll, 5); };
      poll();
    });
    const settle = () => new Promise((r) => setTimeout(r, 150));
    const out = { page: [], bare: [] };
    for (let i = 0; i < rounds; i++) {
      pick();
      await settle();
      const start = performance.now();
      window.__QUILLORY_SHELL__.deliver('claude-selection-request', JSON.stringify({ id: 1_000_000 + i }));
      out.page.push(await answered(start));
      await settle();
      const bareStart = performance.now();
      const parsed = new DOMParser().parseFromString(`<!doctype html><body>${noteHtml}`, 'text/html');
      const again = parsed.body.innerHTML;
      out.bare.push(performance.now() - bareStart);
      if (again.length === 0) throw new Error('nothing serialised');
    }
    return out;
  }, [made.id, html, ROUNDS]);
  console.log(`figure: answering Claude's selection request in a ${(html.length / 1024).toFixed(0)} KB note, request to answer sent: `
    + `${best(times.page).toFixed(1)} ms; parsing that note's HTML into a document and serialising it again ${best(times.bare).toFixed(1)} ms `
    + `(best of ${ROUNDS}); ratio ${(best(times.page) / best(times.bare)).toFixed(2)} (target at most 2)`);
} finally {
  await browser.close();
  await host.stop();
}
