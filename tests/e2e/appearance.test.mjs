// The Appearance page and its theme picker in Chromium through the test
// host: the filter, the keys, the three sets and saving a pick, each checked
// against the store; an installed theme's sheet reaching its preview; the
// Stacks page offering the same themes by name. Screenshots in both modes
// and an accessibility scan.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';
import { addCatalogThemes, basicTokenText, builtInEntry, startShelf, writeShelfIndex } from './theme_packages.mjs';
import { storedSetting } from './theme_store.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const session = {};
const work = mkdtempSync(path.join(tmpdir(), 'quillory-appearance-'));
let host;
let page;
let shelf;

const backend = (command, args) => backendCall(host, command, args);
const tileIds = () => page.locator('[data-pick]').evaluateAll((tiles) => tiles.map((t) => t.dataset.pick));
const focusedPick = () => page.evaluate(() => document.activeElement?.dataset?.pick ?? null);
const setNames = () => page.locator('.picker-set-name').evaluateAll(
  (heads) => heads.map((h) => [h.firstChild.textContent, h.querySelector('.sub')?.textContent].filter(Boolean).join(' ')));
const bodyTheme = () => page.evaluate(() => document.body.dataset.theme);

// A theme folder holding only a style sheet: every contract token of basic,
// with a ground no built-in theme has, scoped to its own id.
async function writeLegacyTheme(id, ground) {
  const { themes } = await backend('installed_themes');
  assert.equal(themes.length, 0);
  const tokens = (await basicTokenText(page))
    .split(';').map((d) => d.trim()).filter((d) => d.includes(':') && !d.startsWith('--ground'));
  const folder = path.join(host.dataDir, 'themes', id);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, 'theme.css'),
    `[data-theme="${id}"] {\n  --ground: ${ground};\n  ${tokens.join(';\n  ')};\n}\n`);
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  // A shelf listing two built-in themes, which the test adds as the shelf's Get does.
  writeShelfIndex(work, ['arcade', 'zine'].map(builtInEntry));
  shelf = await startShelf(work);
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 720 }, () => {}, shelf.hostArgs));
});

after(async () => {
  await closeMainWindow(session);
  shelf?.stop();
  rmSync(work, { recursive: true, force: true });
});

describe('the Appearance page', () => {
  test('the gear opens it on the picker, which gains added and installed themes on Reload themes', async () => {
    await page.locator('#settings-button').click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    assert.deepEqual(await tileIds(), ['basic', 'sticky', 'jotter', 'admiral', 'bubble']);
    await page.locator('.picker-empty', { hasText: 'Nothing here yet.' }).waitFor();
    assert.equal(await page.locator('.picker-count').innerText(), '5 themes');

    await writeLegacyTheme('ocean-ink', '#123456');
    mkdirSync(path.join(host.dataDir, 'themes', 'broken-one'), { recursive: true });
    writeFileSync(path.join(host.dataDir, 'themes', 'broken-one', 'theme.css'), 'body { color: red }\n');
    await addCatalogThemes(host, ['arcade', 'zine']);
    await page.getByRole('button', { name: 'Reload themes' }).click();
    await eventually(async () => (await tileIds()).length === 8, 'the reloaded sets');
    assert.deepEqual(await tileIds(), ['basic', 'sticky', 'jotter', 'admiral', 'bubble', 'zine', 'arcade', 'ocean-ink']);
    assert.deepEqual(await setNames(), ['Built in 5', 'Added 2', 'From your themes folder 1']);
    assert.match(await page.locator('[data-pick="ocean-ink"] .tile-name').innerText(), /Ocean Ink\s*CSS only · not validated/);
    await page.locator('.banner', { hasText: 'Quillory skipped the theme in themes/broken-one:' }).waitFor();

    // The installed sheet reaches the preview as a constructed sheet beside the shared one.
    const preview = await page.locator('[data-pick="ocean-ink"] .tile-preview').evaluate((el) => {
      const root = el.shadowRoot.querySelector('.tile-root');
      return { sheets: el.shadowRoot.adoptedStyleSheets.length, ground: getComputedStyle(root).getPropertyValue('--ground').trim() };
    });
    assert.deepEqual(preview, { sheets: 2, ground: '#123456' });
  });

  test('typing on a tile filters, the keys move between tiles, Escape clears and then closes', async () => {
    await page.locator('[data-pick="basic"]').focus();
    await page.keyboard.press('i');
    await page.keyboard.type('nk');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Filter themes');
    assert.deepEqual(await tileIds(), ['ocean-ink']);
    assert.equal(await page.locator('.picker-count').innerText(), '1 of 8 themes');
    assert.deepEqual(await setNames(), ['From your themes folder 1']);
    await page.getByLabel('Filter themes').fill('no such theme');
    await page.getByText('No theme is called that.').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await page.getByLabel('Filter themes').inputValue(), '');
    assert.equal((await tileIds()).length, 8);
    assert.equal(await page.locator('.snav').count(), 1, 'the first Escape leaves Settings open');

    await page.locator('[data-pick="basic"]').focus();
    for (const [key, pick] of [['ArrowLeft', 'ocean-ink'], ['Home', 'basic'], ['ArrowDown', 'sticky'], ['End', 'ocean-ink'],
      ['ArrowRight', 'basic'], ['ArrowUp', 'ocean-ink']]) {
      await page.keyboard.press(key);
      assert.equal(await focusedPick(), pick, `${key} moves to ${pick}`);
    }
    await page.getByLabel('Filter themes').focus();
    await page.keyboard.press('Escape');
    await page.locator('#stage').waitFor();
    assert.equal(await page.locator('.snav').count(), 0, 'Escape in the empty filter closes Settings');
  });

  test('a pick, a mode and a paper colour save to the store and the window wears them', async () => {
    await page.locator('#settings-button').click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    assert.equal(await page.locator('[data-pick][aria-checked="true"]').getAttribute('data-pick'), 'basic');
    await page.locator('[data-pick="zine"]').click();
    await eventually(() => storedSetting(host, 'appearance')?.theme === 'zine', 'the pick stored');
    assert.equal(await bodyTheme(), 'zine');
    await page.locator('[data-pick="ocean-ink"]').focus();
    await page.keyboard.press('Space');
    await eventually(() => storedSetting(host, 'appearance')?.theme === 'ocean-ink', 'the installed pick stored');
    await eventually(async () => (await bodyTheme()) === 'ocean-ink', 'the window in the installed theme');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).getPropertyValue('--ground').trim()), '#123456');

    await page.getByRole('group', { name: 'Mode' }).getByRole('button', { name: 'Dark' }).click();
    await eventually(() => storedSetting(host, 'appearance')?.mode === 'dark', 'the mode stored');
    // Tiles far from the view draw nothing; those drawn are dark.
    const drawnModes = () => page.locator('[data-pick] .tile-preview').evaluateAll((previews) => [...new Set(previews
      .map((el) => el.shadowRoot.querySelector('.tile-root')?.dataset.mode).filter(Boolean))]);
    await eventually(async () => (await drawnModes()).join() === 'dark', 'the tiles drawn dark');
    await page.getByRole('group', { name: 'Mode' }).getByRole('button', { name: 'Light' }).click();
    await eventually(() => storedSetting(host, 'appearance')?.mode === 'light', 'the light mode stored');

    await page.getByRole('radiogroup', { name: 'Default paper color' }).getByRole('radio', { name: 'Random' }).click();
    await eventually(async () => (await page.evaluate(() => JSON.parse(localStorage.getItem('quillory.paperPick'))?.randomDefault)) === true,
      'random kept on this PC');
    assert.equal(storedSetting(host, 'appearance').defaultPaper ?? null, null);
    await page.getByRole('radiogroup', { name: 'Default paper color' }).getByRole('radio', { name: 'Teal' }).click();
    await eventually(() => storedSetting(host, 'appearance')?.defaultPaper === 'teal', 'teal stored');

    await page.locator('[data-pick="basic"]').click();
    await eventually(() => storedSetting(host, 'appearance')?.theme === 'basic', 'basic stored again');
  });

  test('looks right in both modes and has no serious accessibility findings', async () => {
    // Each picture once the scrolled panel has been drawn: two frames on.
    const scrollTo = (end) => page.locator('.spanel').evaluate((el, bottom) => {
      el.scrollTop = bottom ? el.scrollHeight : 0;
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, end);
    await scrollTo(false);
    await shotBoth(host, page, shots, 'settings-appearance');
    assert.deepEqual(await seriousFindings(page), []);
    await scrollTo(true);
    await shotBoth(host, page, shots, 'settings-appearance-rows');
    await page.locator('.spanel').evaluate((el) => { el.scrollTop = 0; });
  });

  test('the Stacks page offers the same themes by name', async () => {
    await page.locator('.snav button', { hasText: 'Stacks' }).click();
    const select = page.locator('select.tselect').first();
    await select.waitFor();
    assert.deepEqual(await select.locator('option').allInnerTexts(),
      ['Use the app’s theme', 'Basic', 'Sticky', 'Jotter', 'Admiral', 'Bubble', 'Zine', 'Arcade', 'Ocean Ink']);
  });
});
