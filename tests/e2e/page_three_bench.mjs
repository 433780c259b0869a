// The figures of the Pop window, sealing from a card and a large paste,
// measured in the page with the Performance API, side by side with what
// the browser or the back end does alone, interleaved, best of 5 (printed,
// not asserted).
import { backendCall } from './fixtures.mjs';
import { eventually, startBrowser, startHost } from './harness.mjs';

const ROUNDS = 5;
const PASSPHRASE = 'compass orchard saddle';
const best = (xs) => Math.min(...xs);
const line = 'The quick brown fox jumps over the lazy dog at https://example.com/x 12:30\n';
const textOf = (kb) => line.repeat(Math.ceil((kb * 1024) / line.length));

const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
const backend = (command, args) => backendCall(host, command, args);
try {
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.locator('.tab.is-active').waitFor({ timeout: 30000 });
  const stackId = (await backend('stack_list', { includeArchived: false }))[0].id;

  // Popping: from the pop key to "Popped into", against pop_submit alone.
  const { page: pop } = await browser.openWindow('pop', 'index.html?w=pop');
  await pop.locator('#captureField').waitFor();
  const popTimes = { page: [], bare: [] };
  for (let i = 0; i < ROUNDS; i++) {
    await host.request('POST', '/control/emit', { event: 'pop-opened', payload: null, window: 'pop' });
    await pop.locator('.pop-done').waitFor({ state: 'hidden' });
    await pop.locator('#captureField').click();
    await pop.keyboard.type(`Pop number ${i}`);
    popTimes.page.push(await pop.evaluate(() => new Promise((resolve) => {
      const field = document.getElementById('captureField');
      // Seen as soon as the page changes the element, without waiting for a frame.
      const seen = new MutationObserver(() => {
        if (!document.querySelector('.pop-done')?.hidden) { seen.disconnect(); resolve(performance.now() - start); }
      });
      seen.observe(document.body, { subtree: true, childList: true, attributes: true });
      const start = performance.now();
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true, cancelable: true }));
    })));
    popTimes.bare.push(await pop.evaluate(async (n) => {
      const start = performance.now();
      await window.__QUILLORY_SHELL__.invoke('pop_submit', {
        stackId: null, vault: false,
        new: { html: `<p>Pop number ${n}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: true },
      });
      return performance.now() - start;
    }, i));
  }
  console.log(`figure: popping from the Pop window, pop key to "Popped into": ${best(popTimes.page).toFixed(1)} ms; `
    + `pop_submit alone ${best(popTimes.bare).toFixed(1)} ms (best of ${ROUNDS}); ratio ${(best(popTimes.page) / best(popTimes.bare)).toFixed(2)} (target at most 1.5)`);
  await pop.close();

  // Sealing from a card: from the Seal press to the card drawn sealed, against vault_note alone.
  await backend('vault_create', { passphrase: PASSPHRASE, minutes: 60 });
  const sealTimes = { page: [], bare: [] };
  for (let i = 0; i < ROUNDS; i++) {
    const mine = await backend('note_create', { stackId, new: { html: `<p>Seal me ${i}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false } });
    const other = await backend('note_create', { stackId, new: { html: `<p>Seal alone ${i}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false } });
    const card = page.locator(`article[data-id="${mine.id}"]`);
    await card.waitFor();
    await card.hover();
    await card.locator('[aria-label="Move to the Vault"]').click();
    await page.locator('form.dialog').getByRole('button', { name: 'Seal', exact: true }).waitFor();
    sealTimes.page.push(await page.evaluate((id) => new Promise((resolve) => {
      const button = [...document.querySelectorAll('form.dialog button')].find((b) => b.textContent === 'Seal');
      const seen = new MutationObserver(() => {
        if (document.querySelector(`article[data-id="${id}"] .vault-mask`)) { seen.disconnect(); resolve(performance.now() - start); }
      });
      seen.observe(document.body, { subtree: true, childList: true, attributes: true });
      const start = performance.now();
      button.click();
    }), mine.id));
    sealTimes.bare.push(await page.evaluate(async (id) => {
      const start = performance.now();
      await window.__QUILLORY_SHELL__.invoke('vault_note', { noteId: id, label: 'Alone' });
      return performance.now() - start;
    }, other.id));
    await eventually(async () => (await page.locator('form.dialog').count()) === 0, 'the label dialog gone');
  }
  console.log(`figure: sealing a note from its card, Seal to the card drawn sealed: ${best(sealTimes.page).toFixed(1)} ms; `
    + `vault_note alone ${best(sealTimes.bare).toFixed(1)} ms (best of ${ROUNDS}); ratio ${(best(sealTimes.page) / best(sealTimes.bare)).toFixed(2)} (target at most 1.5)`);

  // A large plain-text paste: the capture box's handling against the browser
  // drawing the same text in a bare contenteditable (set and laid out).
  const paste = await page.evaluate(async ([small, large, rounds]) => {
    const field = document.getElementById('captureField');
    const settle = () => new Promise((r) => setTimeout(r, 300));
    const ours = (text) => {
      field.focus();
      const data = new DataTransfer();
      data.setData('text/plain', text);
      const start = performance.now();
      field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      void field.offsetHeight;
      const took = performance.now() - start;
      field.editor.commands.clearContent(true);
      return took;
    };
    const bare = (text) => {
      const box = document.createElement('div');
      box.contentEditable = 'true';
      box.style.whiteSpace = 'pre-wrap';
      document.body.append(box);
      const start = performance.now();
      box.textContent = text;
      void box.offsetHeight;
      const took = performance.now() - start;
      box.remove();
      return took;
    };
    const out = { small: [], large: [], bare: [] };
    for (let i = 0; i < rounds; i++) {
      out.small.push(ours(small)); await settle();
      out.large.push(ours(large)); await settle();
      out.bare.push(bare(large)); await settle();
    }
    return out;
  }, [textOf(100), textOf(2048), ROUNDS]);
  console.log(`figure: a 2 MB plain-text paste into the capture box ${best(paste.large).toFixed(1)} ms; the same text set in a bare contenteditable `
    + `${best(paste.bare).toFixed(1)} ms (best of ${ROUNDS}); ratio ${(best(paste.large) / best(paste.bare)).toFixed(2)} (target at most 2)`);
  console.log(`figure: a 100 KB paste ${best(paste.small).toFixed(1)} ms against 2 MB ${best(paste.large).toFixed(1)} ms: `
    + `${(best(paste.large) / best(paste.small)).toFixed(1)}x for 20.5x the text (target at most linear)`);
} finally {
  await browser.close();
  await host.stop();
}
