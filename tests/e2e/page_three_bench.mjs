// The figures of the Pop window, sealing from a card, a large paste and
// opening Settings, measured in the page with the Performance API, side by
// side with what the browser or the back end does alone, interleaved round
// by round, best of ROUNDS (of PASTE_ROUNDS for the paste) (printed, not
// asserted).
import { backendCall } from './fixtures.mjs';
import { eventually, startBrowser, startHost } from './harness.mjs';

const ROUNDS = 15;
const PASTE_ROUNDS = 5;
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
    // Both sides start from a quiet page: detection has answered, earlier events have landed.
    await pop.waitForTimeout(400);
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
    await pop.waitForTimeout(400);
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
  const sealTimes = { page: [], bare: [], floor: [] };
  for (let i = 0; i < ROUNDS; i++) {
    const mine = await backend('note_create', { stackId, new: { html: `<p>Seal me ${i}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false } });
    const other = await backend('note_create', { stackId, new: { html: `<p>Seal alone ${i}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false } });
    const card = page.locator(`article[data-id="${mine.id}"]`);
    await card.waitFor();
    await card.hover();
    await card.locator('[aria-label="Move to the Vault"]').click();
    await page.locator('form.dialog').getByRole('button', { name: 'Seal', exact: true }).waitFor();
    await page.waitForTimeout(400);
    sealTimes.page.push(await page.evaluate((id) => new Promise((resolve) => {
      const button = [...document.querySelectorAll('form.dialog button')].find((b) => b.textContent === 'Seal');
      const seen = new MutationObserver(() => {
        if (document.querySelector(`article[data-id="${id}"] .vault-mask`)) { seen.disconnect(); resolve(performance.now() - start); }
      });
      seen.observe(document.body, { subtree: true, childList: true, attributes: true });
      const start = performance.now();
      button.click();
    }), mine.id));
    await page.waitForTimeout(400);
    sealTimes.bare.push(await page.evaluate(async (id) => {
      const start = performance.now();
      await window.__QUILLORY_SHELL__.invoke('vault_note', { noteId: id, label: 'Alone' });
      return performance.now() - start;
    }, other.id));
    await eventually(async () => (await page.locator('form.dialog').count()) === 0, 'the label dialog gone');
    // The floor: a Vault change withholds every drawn row until notes_by_ids
    // has read them again, so the card is drawn sealed after both.
    const third = await backend('note_create', { stackId, new: { html: `<p>Seal floor ${i}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false } });
    await page.locator(`article[data-id="${third.id}"]`).waitFor();
    await page.waitForTimeout(400);
    sealTimes.floor.push(await page.evaluate(async (id) => {
      const drawn = [...document.querySelectorAll('#stack-panel article[data-id]')].map((e) => e.dataset.id);
      const start = performance.now();
      await window.__QUILLORY_SHELL__.invoke('vault_note', { noteId: id, label: 'Floor' });
      await window.__QUILLORY_SHELL__.invoke('notes_by_ids', { ids: drawn });
      return performance.now() - start;
    }, third.id));
  }
  console.log(`figure: sealing a note from its card, Seal to the card drawn sealed: ${best(sealTimes.page).toFixed(1)} ms; `
    + `vault_note alone ${best(sealTimes.bare).toFixed(1)} ms (best of ${ROUNDS}); ratio ${(best(sealTimes.page) / best(sealTimes.bare)).toFixed(2)} (target at most 1.5)`);
  console.log(`figure: floor of sealing from a card: vault_note then notes_by_ids of the drawn notes (the Vault's change withholds them until read again) `
    + `${best(sealTimes.floor).toFixed(1)} ms (best of ${ROUNDS}); the page against it ${(best(sealTimes.page) / best(sealTimes.floor)).toFixed(2)}, `
    + `the floor against vault_note alone ${(best(sealTimes.floor) / best(sealTimes.bare)).toFixed(2)}`);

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
  }, [textOf(100), textOf(2048), PASTE_ROUNDS]);
  console.log(`figure: a 2 MB plain-text paste into the capture box ${best(paste.large).toFixed(1)} ms; the same text set in a bare contenteditable `
    + `${best(paste.bare).toFixed(1)} ms (best of ${PASTE_ROUNDS}); ratio ${(best(paste.large) / best(paste.bare)).toFixed(2)} (target at most 2)`);
  console.log(`figure: a 100 KB paste ${best(paste.small).toFixed(1)} ms against 2 MB ${best(paste.large).toFixed(1)} ms: `
    + `${(best(paste.large) / best(paste.small)).toFixed(1)}x for 20.5x the text (target at most linear)`);

  // Opening Settings at General (the gear to its focused heading), against the
  // nearest the page has to an empty DialogFrame: the archive question, one
  // sentence and two buttons (a tab's close mark to the dialog's focus).
  const clickToFocus = (selector, focused) => page.evaluate(([sel, want]) => new Promise((resolve) => {
    const start = performance.now();
    const seen = () => {
      const active = document.activeElement;
      if (active && active.matches(want)) { document.removeEventListener('focusin', seen, true); resolve(performance.now() - start); }
    };
    document.addEventListener('focusin', seen, true);
    document.querySelector(sel).click();
    seen();
  }), [selector, focused]);
  const settingsTimes = { page: [], bare: [] };
  for (let i = 0; i < ROUNDS; i++) {
    settingsTimes.page.push(await clickToFocus('#settings-button', '.spanel h1'));
    await page.keyboard.press('Escape');
    await page.locator('#settings-button').waitFor();
    settingsTimes.bare.push(await clickToFocus('.tab.is-active .tab-close', 'form.dialog *'));
    await page.keyboard.press('Escape');
    await page.locator('form.dialog').waitFor({ state: 'detached' });
  }
  console.log(`figure: opening Settings at General, the gear to the focused heading: ${best(settingsTimes.page).toFixed(1)} ms; `
    + `a dialog frame with one sentence (the archive question) ${best(settingsTimes.bare).toFixed(1)} ms (best of ${ROUNDS}); `
    + `ratio ${(best(settingsTimes.page) / best(settingsTimes.bare)).toFixed(2)} (target at most 1.5)`);
  // The floor: the screen the Parts prescribe (the section list and the
  // General page's rows) is far more than a dialog frame. The browser alone
  // putting in the same markup, hiding the stage and focusing the heading.
  await page.locator('#settings-button').click();
  await page.locator('.spanel h1').waitFor();
  const markup = await page.evaluate(() => document.querySelector('.body-grid').outerHTML);
  await page.keyboard.press('Escape');
  await page.locator('#settings-button').waitFor();
  const floorTimes = [];
  for (let i = 0; i < ROUNDS; i++) {
    await page.waitForTimeout(200);
    floorTimes.push(await page.evaluate((html) => {
      const stage = document.getElementById('stage');
      const start = performance.now();
      const holder = document.createElement('div');
      holder.innerHTML = html;
      const screen = holder.firstElementChild;
      stage.hidden = true;
      stage.after(screen);
      screen.querySelector('.spanel h1').focus();
      const took = performance.now() - start;
      screen.remove();
      stage.hidden = false;
      return took;
    }, markup));
  }
  console.log(`figure: floor of opening Settings: the same screen's markup put in by the browser alone, the stage hidden and the heading focused `
    + `${best(floorTimes).toFixed(1)} ms (best of ${ROUNDS}); the page against it ${(best(settingsTimes.page) / best(floorTimes)).toFixed(2)}, `
    + `the floor against the dialog frame ${(best(floorTimes) / best(settingsTimes.bare)).toFixed(2)}`);
} finally {
  await browser.close();
  await host.stop();
}
