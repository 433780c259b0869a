// No installed theme takes away the way back to Settings, in Chromium through
// the test host: a package whose title bar border covers the window is
// refused by the contract, and a theme folder holding only a style sheet
// (used as written) with the same rule, worn by the window, still lets F1
// reach Settings > Appearance laid out as the page lays it out, and pick
// another theme there, after which the gear opens Settings again. Such a
// sheet that closes one brace too many stays inside the page's layers, in
// the window and in the picker beside the next theme's sheet.
// Screenshots of the covered window, of Settings over it and of the picker
// beside the sheet with the stray brace.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually } from './harness.mjs';
import { basicManifest, basicTokenText, openThemeEditingWindow, writePackage } from './theme_packages.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const SIZE = { width: 1100, height: 720 };
const session = {};
const work = mkdtempSync(path.join(tmpdir(), 'quillory-way-back-'));
let host;
let page;

const backend = (command, args) => backendCall(host, command, args);
const covering = (id) => `[data-theme="${id}"] .titlebar { border-width: 3000px; border-style: solid; }\n`;
const bodyTheme = () => page.evaluate(() => document.body.dataset.theme);

// Whether the element's whole box lies inside the window.
async function inWindow(locator) {
  const box = await locator.boundingBox();
  return box !== null && box.x >= 0 && box.y >= 0 && box.x + box.width <= SIZE.width && box.y + box.height <= SIZE.height;
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ host, page } = await openThemeEditingWindow(session, SIZE, work));
});

after(async () => {
  await closeMainWindow(session);
  rmSync(work, { recursive: true, force: true });
});

describe('a theme that covers the window', () => {
  test('as a package it is refused with the contract sentence', async () => {
    const manifest = await basicManifest(host);
    const folder = path.join(host.dataDir, 'themes', 'blinder');
    writePackage(folder, manifest, { id: 'blinder', title: 'Blinder', css: covering('blinder') });
    const { themes, skipped } = await backend('installed_themes');
    assert.deepEqual(themes.map((t) => t.id), []);
    assert.deepEqual(skipped, [{ id: 'blinder', problem: 'Theme border widths must be 0\u201316px, thin, medium or thick.' }]);
    rmSync(folder, { recursive: true, force: true });
  });

  test('as a style sheet alone it is worn, and F1 still reaches Settings > Appearance to pick another', async () => {
    const tokens = await basicTokenText(page);
    const folder = path.join(host.dataDir, 'themes', 'blinder-css');
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'theme.css'), `[data-theme="blinder-css"] { ${tokens} }\n${covering('blinder-css')}`);
    await backend('set_appearance_settings', { patch: { theme: 'blinder-css' } });
    await page.reload();
    await eventually(async () => (await bodyTheme()) === 'blinder-css', 'the window in the covering theme');
    await page.locator('.tab.is-active').waitFor({ state: 'attached' });
    await page.screenshot({ path: path.join(shots, 'way-back-covered.png') });
    assert.equal(await inWindow(page.locator('#settings-button')), false, 'the title bar pushed the gear out of the window');

    await page.keyboard.press('F1');
    await page.getByRole('heading', { name: 'Keys', level: 1 }).waitFor();
    const appearance = page.locator('.snav button', { hasText: 'Appearance' });
    assert.ok(await inWindow(appearance), 'the settings list is in the window');
    await appearance.click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    await page.screenshot({ path: path.join(shots, 'way-back-settings.png') });
    const basic = page.locator('[data-pick="basic"]');
    assert.ok(await inWindow(basic), 'the basic tile is in the window');
    await basic.click();
    await eventually(async () => (await bodyTheme()) === 'basic', 'the window in basic');

    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('#stage').waitFor();
    assert.ok(await inWindow(page.locator('#settings-button')), 'the gear is back in the window');
    await page.locator('#settings-button').click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
  });
});

describe('a style sheet alone that closes one brace too many', () => {
  // Every contract token of basic, with a ground of its own, scoped to `id`.
  const tokenRule = async (id, ground) => {
    const tokens = (await basicTokenText(page)).split(';').map((d) => d.trim())
      .filter((d) => d.includes(':') && !d.startsWith('--ground'));
    return `[data-theme="${id}"] {\n  --ground: ${ground};\n  ${tokens.join(';\n  ')};\n}\n`;
  };
  const writeSheet = (id, css) => {
    const folder = path.join(host.dataDir, 'themes', id);
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'theme.css'), css);
  };
  // The rules of a sheet at its top level that are not layer blocks.
  const unlayered = (sheet) => [...sheet.cssRules].filter((r) => !(r instanceof CSSLayerBlockRule)).map((r) => r.cssText);

  test('keeps its rules in the layers, and the picker keeps the next sheet', async () => {
    writeSheet('stray-a', `${await tokenRule('stray-a', '#102030')}}\n[data-theme="stray-a"] .titlebar { outline: 1px solid red }\n`);
    writeSheet('stray-b', await tokenRule('stray-b', '#405060'));
    const { themes } = await backend('installed_themes');
    assert.deepEqual(themes.map((t) => t.id), ['blinder-css', 'stray-a', 'stray-b']);
    await backend('set_appearance_settings', { patch: { theme: 'stray-a' } });
    await page.reload();
    await eventually(async () => (await bodyTheme()) === 'stray-a', 'the window in the stray theme');
    const worn = await page.evaluate(`(${unlayered})(document.getElementById('quillory-installed-themes').sheet)`);
    assert.deepEqual(worn, [], 'nothing of the worn sheet left its layers');

    await page.locator('#settings-button').click();
    const appearance = page.locator('.snav button', { hasText: 'Appearance' });
    await appearance.click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    await page.locator('[data-pick="stray-b"]').scrollIntoViewIfNeeded();
    await eventually(() => page.evaluate(
      () => !!document.querySelector('[data-pick="stray-b"] .tile-preview').shadowRoot?.querySelector('.tile-root')),
    'the drawn preview of the next theme');
    const preview = await page.evaluate(`(() => {
      const shadow = document.querySelector('[data-pick="stray-b"] .tile-preview').shadowRoot;
      return {
        ground: getComputedStyle(shadow.querySelector('.tile-root')).getPropertyValue('--ground').trim(),
        unlayered: (${unlayered})(shadow.adoptedStyleSheets[1]),
      };
    })()`);
    assert.deepEqual(preview, { ground: '#405060', unlayered: [] });
    await page.screenshot({ path: path.join(shots, 'way-back-stray-picker.png') });
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('#stage').waitFor();
  });
});
