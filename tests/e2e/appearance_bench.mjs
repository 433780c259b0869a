// The figures of the Appearance page with all 22 built-in themes, measured in
// the page with the Performance API, side by side, interleaved, best of 5
// (printed, not asserted):
// - picking a tile until the window's next frame in the new theme, against a
//   bare swap of the body's data-theme attribute on the same page;
// - opening the page with its previews drawn, against the same page with no
//   tile drawing (every tile far from the view as the page measures it); and
//   whether every tile adopts the one parsed base sheet.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { backendCall } from './fixtures.mjs';
import { eventually, startBrowser, startHost } from './harness.mjs';
import { addCatalogThemes, builtInEntry, SHELF_BUILT_IN_IDS, startShelf, writeShelfIndex } from './theme_packages.mjs';

const ROUNDS = 5;
const best = (xs) => Math.min(...xs);

// The shelf lists the 17 built-in themes that are added from it.
const shelfRoot = mkdtempSync(path.join(tmpdir(), 'quillory-appearance-bench-'));
writeShelfIndex(shelfRoot, SHELF_BUILT_IN_IDS.map(builtInEntry));
const shelf = await startShelf(shelfRoot);
const host = await startHost(process.env.QUILLORY_TESTHOST, shelf.hostArgs);
const browser = await startBrowser(host);
try {
  await eventually(async () => {
    try { return (await backendCall(host, 'stack_list', { includeArchived: false })).length > 0; } catch { return false; }
  }, 'the store open', 30000);
  await addCatalogThemes(host, SHELF_BUILT_IN_IDS);
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.locator('.tab.is-active').waitFor({ timeout: 30000 });
  await page.locator('#settings-button').click();
  await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
  await eventually(async () => (await page.locator('[data-pick]').count()) === 22, 'all 22 tiles');

  // Every tile that draws adopts the same base sheet object.
  const sheets = await page.evaluate(() => {
    const roots = [...document.querySelectorAll('[data-pick] .tile-preview')].map((el) => el.shadowRoot);
    const bases = new Set(roots.map((r) => r.adoptedStyleSheets[0]));
    return { tiles: roots.length, drawn: roots.filter((r) => r.querySelector('.tile-root')).length, bases: bases.size };
  });
  console.log(`figure: Appearance with all 22 themes: ${sheets.tiles} tiles (${sheets.drawn} drawn in a 1100 by 720 window) `
    + `adopt ${sheets.bases} distinct parsed base sheet${sheets.bases === 1 ? '' : 's'} (target 1, checked by identity)`);

  // Opening Appearance from General: the click to the frame after every tile
  // in view is drawn, with the previews and without.
  const open = (draw) => page.evaluate(async ({ draw }) => {
    const real = window.__realObserver ??= window.IntersectionObserver;
    const rect = window.__realRect ??= Element.prototype.getBoundingClientRect;
    // Without drawing: every tile far from the view, to the page's first
    // measure and to an observer that never sees one come near.
    window.IntersectionObserver = draw ? real : class { observe() {} unobserve() {} disconnect() {} };
    Element.prototype.getBoundingClientRect = draw ? rect : function far() {
      return this.dataset?.pick ? new DOMRect(0, 1e6, 100, 100) : rect.call(this);
    };
    const nav = (label) => [...document.querySelectorAll('.snav button')].find((b) => b.textContent === label);
    nav('General').click();
    await new Promise((r) => setTimeout(r, 300));
    // Open: all 22 tiles there, and with drawing every tile in view drawn.
    const done = () => {
      const tiles = [...document.querySelectorAll('[data-pick]')];
      if (tiles.length !== 22) return false;
      const view = document.querySelector('.spanel').getBoundingClientRect();
      return tiles.every((tile) => {
        const r = rect.call(tile);
        const seen = r.bottom > view.top && r.top < view.bottom;
        return !draw || !seen || tile.querySelector('.tile-preview').shadowRoot?.querySelector('.tile-root');
      });
    };
    const took = await new Promise((resolve) => {
      const start = performance.now();
      const check = () => {
        if (done()) requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
        else requestAnimationFrame(check);
      };
      nav('Appearance').click();
      check();
    });
    window.IntersectionObserver = real;
    Element.prototype.getBoundingClientRect = rect;
    return took;
  }, { draw });
  const opening = { drawn: [], bare: [] };
  for (let i = 0; i < ROUNDS; i++) {
    opening.drawn.push(await open(true));
    opening.bare.push(await open(false));
  }
  await open(true);
  console.log(`figure: opening Appearance with all 22 themes ${best(opening.drawn).toFixed(1)} ms; the same page with draw off `
    + `${best(opening.bare).toFixed(1)} ms (best of ${ROUNDS}); ratio ${(best(opening.drawn) / best(opening.bare)).toFixed(2)} (target at most 2)`);

  // Picking: a click on a tile to the frame after the body wears it, against
  // setting the body's attribute alone.
  const pick = (id) => page.evaluate(async (id) => {
    const tile = document.querySelector(`[data-pick="${id}"]`);
    return new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (document.body.dataset.theme !== id) return;
        seen.disconnect();
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
      });
      seen.observe(document.body, { attributes: true, attributeFilter: ['data-theme'] });
      const start = performance.now();
      tile.click();
    });
  }, id);
  const swap = (id) => page.evaluate(async (id) => {
    const was = document.body.dataset.theme;
    const start = performance.now();
    const took = await new Promise((resolve) => {
      document.body.setAttribute('data-theme', id);
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
    });
    document.body.setAttribute('data-theme', was);
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
    return took;
  }, id);
  const picking = { pick: [], swap: [] };
  const pair = ['zine', 'orbit'];
  for (let i = 0; i < ROUNDS * 2; i++) {
    const to = pair[i % 2];
    const from = pair[(i + 1) % 2];
    picking.pick.push(await pick(to));
    await eventually(async () => (await backendCall(host, 'appearance_settings')).theme === to, 'the pick saved');
    await page.waitForTimeout(300);
    picking.swap.push(await swap(from));
    await page.waitForTimeout(300);
  }
  console.log(`figure: picking a theme tile to the window's next frame in the new theme ${best(picking.pick).toFixed(1)} ms; `
    + `a bare data-theme swap on the same page ${best(picking.swap).toFixed(1)} ms (best of ${ROUNDS * 2}); `
    + `ratio ${(best(picking.pick) / best(picking.swap)).toFixed(2)} (target at most 1.5)`);
} finally {
  await browser.close();
  await host.stop();
  shelf.stop();
  rmSync(shelfRoot, { recursive: true, force: true });
}
