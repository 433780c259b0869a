// No installed theme takes away the way back to Settings, in Chromium through
// the test host: a package whose title bar border covers the window is
// refused by the contract, and a theme folder holding only a style sheet
// (used as written) with the same rule, worn by the window, still lets F1
// reach Settings > Appearance laid out as the page lays it out, and pick
// another theme there, after which the gear opens Settings again.
// Screenshots of the covered window and of Settings over it.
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
