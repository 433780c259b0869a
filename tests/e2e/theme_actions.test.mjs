// The theme actions under the picker in Chromium through the test host:
// import (a package's first install, Replace and Keep both), removal and the
// stacks that fall back, export with its preview picture, the theme editor's
// check and save, and the theme shelf through a loopback HTTPS shelf. Each
// is checked on screen and in the themes folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';
import {
  basicManifest as basicManifestOf, builtInEntry, startShelf, writePackage as writePackageFolder, writeShelfIndex, zipOf,
} from './theme_packages.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const session = {};
const work = mkdtempSync(path.join(tmpdir(), 'quillory-theme-actions-'));
let host;
let page;
let shelf;
let basicManifest;
let shelfPicture;

const backend = (command, args) => backendCall(host, command, args);
const themesDir = () => path.join(host.dataDir, 'themes');
// The themes folder's own lock file is no theme.
const themeFolders = () => (existsSync(themesDir()) ? readdirSync(themesDir()).filter((n) => !n.startsWith('.')).sort() : []);
const answerDialogs = (answers) => host.request('POST', '/control/dialogs', { answers });
const actions = () => page.locator('.theme-actions');
const action = (name) => actions().getByRole('button', { name, exact: true });
const status = () => page.locator('.theme-actions-block > p.lead[role="status"]');
const problem = () => page.locator('.theme-actions-block > p.lead[role="alert"]');
const dialog = () => page.getByRole('dialog');

// A theme package folder made from basic's own manifest (which passes every
// check) under a new id and name; `css` replaces its style sheet.
const writePackage = (name, fields) => writePackageFolder(path.join(work, name), basicManifest, fields);

// The shelf's list: a built-in theme to add (without a picture), a new
// package and one whose id is installed (each with its pictures).
function fillShelf(root) {
  writeShelfIndex(root, []);
  const packages = [['sea-glass', 'Sea glass'], ['sea-ink', 'Sea ink']];
  const entries = [builtInEntry('arcade')];
  mkdirSync(path.join(root, 'img', 'screens'), { recursive: true });
  for (const [id, title] of packages) {
    const bytes = zipOf(writePackage(`shelf-${id}`, { id, title, version: '2.0.0' }), path.join(root, 'themes', 'files', `quillory-theme-${id}.zip`));
    entries.push({ id, name: title, feel: `${title}, from the shelf`, builtIn: false, bytes: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') });
    for (const mode of ['light', 'dark']) writeFileSync(path.join(root, 'img', 'screens', `${id}-${mode}-thumb.webp`), shelfPicture);
  }
  writeShelfIndex(root, entries);
}

async function openAppearance() {
  if (await page.locator('.snav').count() === 0) await page.locator('#settings-button').click();
  await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
}

async function pickTheme(id) {
  await page.locator(`[data-pick="${id}"]`).click();
  await eventually(async () => (await page.evaluate(() => document.body.dataset.theme)) === id, `the window in ${id}`);
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  // The shelf reads its folder on each request, so it can start empty and
  // be filled once basic's manifest and the shelf's picture are in hand.
  const shelfRoot = path.join(work, 'shelf');
  writeShelfIndex(shelfRoot, []);
  shelf = await startShelf(shelfRoot);
  // Importing and editing ask for a shown window: the Claude socket folder makes the main one count as shown.
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 800 }, () => {},
    [...shelf.hostArgs, '--claude-socket', mkdtempSync(path.join(work, 'run-'))]));
  basicManifest = await basicManifestOf(host);
  // The shelf's preview picture: a real WebP, as the browser encodes one.
  shelfPicture = Buffer.from(await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(48, 32);
    const g = canvas.getContext('2d');
    g.fillStyle = '#2a6f97';
    g.fillRect(0, 0, 48, 32);
    g.fillStyle = '#f4d35e';
    g.fillRect(8, 8, 20, 12);
    const blob = await canvas.convertToBlob({ type: 'image/webp', quality: 1 });
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  }));
  assert.equal(shelfPicture.subarray(8, 12).toString('latin1'), 'WEBP');
  fillShelf(shelfRoot);
  await openAppearance();
});

after(async () => {
  await closeMainWindow(session);
  shelf?.stop();
  rmSync(work, { recursive: true, force: true });
});

describe('theme import', () => {
  test('a new package installs; a taken id offers Replace and Keep both; a built-in id only Keep both', async () => {
    await answerDialogs([writePackage('first', { id: 'sea-ink', title: 'Sea ink' })]);
    await action('Import theme folder…').click();
    await dialog().getByRole('heading', { name: 'Import Sea ink?' }).waitFor();
    assert.match(await dialog().innerText(), /Sea ink for the tests\.\s+By Test Maker · Version 1\.0\.0/);
    assert.equal(await dialog().getByRole('button', { name: 'Replace' }).count(), 0);
    await dialog().getByRole('button', { name: 'Import theme' }).click();
    await status().filter({ hasText: 'Sea ink is ready. Choose its tile to use it.' }).waitFor();
    assert.deepEqual(themeFolders(), ['sea-ink']);
    await page.locator('[data-pick="sea-ink"]').waitFor();

    await answerDialogs([writePackage('again', { id: 'sea-ink', title: 'Sea ink', version: '1.1.0' })]);
    await action('Import theme folder…').click();
    await dialog().getByText('A theme with this ID is installed. Replace updates it; Keep both creates a separate copy.').waitFor();
    assert.deepEqual(await findings('import'), []);
    await shotBoth(host, page, shots, 'theme-import-dialog');
    await dialog().getByRole('button', { name: 'Replace' }).click();
    await status().filter({ hasText: 'is ready' }).waitFor();
    assert.equal(JSON.parse(readFileSync(path.join(themesDir(), 'sea-ink', 'theme.json'), 'utf8')).version, '1.1.0');
    assert.deepEqual(themeFolders(), ['sea-ink']);

    await answerDialogs([writePackage('third', { id: 'sea-ink', title: 'Sea ink', version: '1.2.0' })]);
    await action('Import theme folder…').click();
    await dialog().getByRole('button', { name: 'Keep both' }).click();
    await status().filter({ hasText: 'is ready' }).waitFor();
    assert.equal(themeFolders().length, 2, 'Keep both makes a separate copy');
    assert.equal(JSON.parse(readFileSync(path.join(themesDir(), 'sea-ink', 'theme.json'), 'utf8')).version, '1.1.0');

    await answerDialogs([writePackage('builtin', { id: 'basic', title: 'Basic again' })]);
    await action('Import theme folder…').click();
    await dialog().getByText('This ID belongs to a built-in theme. Keep both creates a separate copy.').waitFor();
    assert.equal(await dialog().getByRole('button', { name: 'Replace' }).count(), 0);
    await dialog().getByRole('button', { name: 'Cancel' }).click();
    await dialog().waitFor({ state: 'detached' });
    assert.equal(themeFolders().length, 2);
  });

  test('a cancelled picker leaves no dialog; a hostile package shows why and changes nothing', async () => {
    const before = themeFolders();
    await answerDialogs([null]);
    await action('Import theme…').click();
    await eventually(async () => (await action('Import theme…').isEnabled()), 'the row idle again');
    assert.equal(await dialog().count(), 0);
    assert.equal(await problem().count(), 0);

    const hostile = writePackage('hostile', { id: 'sly', title: 'Sly', css: 'body { background: url(https://example.com/x.png) }\n' });
    await answerDialogs([hostile]);
    await action('Import theme folder…').click();
    const message = await problem().innerText();
    assert.ok(message.length > 0);
    assert.equal(await dialog().count(), 0);
    assert.deepEqual(themeFolders(), before);
  });
});

// The dialogs' and the editor's serious accessibility findings.
async function findings(what) {
  const found = await seriousFindings(page);
  return found.filter((f) => !f.startsWith('color-contrast')).map((f) => `${what}: ${f}`);
}

describe('theme removal', () => {
  test('the dialog names the stacks that fall back, and the theme folder goes', async () => {
    await backend('stack_create', { new: { name: 'Tide', color: null, theme: 'sea-ink' } });
    const old = await backend('stack_create', { new: { name: 'Reef', color: null, theme: 'sea-ink' } });
    await backend('stack_archive', { id: old.id });
    await pickTheme('sea-ink');
    await action('Remove theme…').click();
    await dialog().getByRole('heading', { name: 'Remove Sea ink?' }).waitFor();
    const text = await dialog().innerText();
    assert.match(text, /This removes the installed theme files\. Your notes stay as they are\./);
    assert.match(text, /The app uses this theme and will fall back to Basic\./);
    assert.match(text, /These stacks will use the app theme:/);
    assert.match(text, /Tide/);
    assert.match(text, /Reef \(archived\)/);
    assert.deepEqual(await findings('remove'), []);
    await shotBoth(host, page, shots, 'theme-remove-dialog');
    await dialog().getByRole('button', { name: 'Remove theme' }).click();
    await status().filter({ hasText: 'Theme removed. Stacks keep their saved choice and use the app theme until it is installed again.' }).waitFor();
    assert.ok(!themeFolders().includes('sea-ink'));
    await page.locator('[data-pick="sea-ink"]').waitFor({ state: 'detached' });
  });
});

describe('theme export', () => {
  test('basic exports with a preview picture of its tile', async () => {
    await pickTheme('basic');
    const out = path.join(work, 'basic-export.zip');
    await answerDialogs([out]);
    await action('Export theme…').click();
    await status().filter({ hasText: 'Basic exported.' }).or(problem()).waitFor({ timeout: 20000 });
    // The problem's text only when there is one: asking for it otherwise waits out the default timeout.
    if (await problem().count()) assert.fail(await problem().innerText());
    const png = execFileSync('unzip', ['-p', out, 'preview.png']);
    assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.ok(png.length > 1000 && png.length <= 2097152, `size ${png.length}`);
    const { colours, opaque } = await page.evaluate(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const seen = new Set();
      let lit = 0;
      for (let i = 0; i < data.length; i += 4) {
        seen.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
        if (data[i + 3]) lit++;
      }
      return { colours: seen.size, opaque: lit / (data.length / 4) };
    }, png.toString('base64'));
    assert.ok(colours >= 4, `${colours} colours`);
    assert.ok(opaque > 0.9, 'not blank');
  });
});

describe('the theme editor', () => {
  test('checks edits after a pause, keeps the last good preview, refuses bad folders and saves a copy', async () => {
    await pickTheme('basic');
    // The shell's bridge is frozen, so the checks are counted as they leave the page.
    let checks = 0;
    const countCheck = (request) => { if (request.url().endsWith('/ipc/theme_edit_preview')) checks++; };
    page.on('request', countCheck);
    await action('Edit theme…').click();
    const editor = page.getByRole('region', { name: 'Theme editor' });
    await editor.getByText('Contrast passes in Light and Dark.').waitFor();
    assert.equal(await editor.getByLabel('Name', { exact: true }).inputValue(), 'Basic copy');
    assert.equal(await editor.getByLabel('Folder name').inputValue(), 'basic-copy');
    const save = editor.getByRole('button', { name: 'Save as new theme' });

    const ink = editor.getByLabel('ink', { exact: true });
    await ink.evaluate((input) => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const value of ['#111111', '#000000}']) {
        set.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    await editor.getByRole('alert').waitFor();
    assert.equal(checks, 1, 'two quick changes, one check');
    assert.equal(await editor.getByText('The last valid preview stays visible.').count(), 1);
    assert.ok(await save.isDisabled());
    await ink.fill('#222222');
    await editor.getByText('Contrast passes in Light and Dark.').waitFor();
    assert.ok(await save.isEnabled());
    assert.deepEqual(await findings('editor'), []);
    await editor.scrollIntoViewIfNeeded();
    await shotBoth(host, page, shots, 'theme-editor');

    for (const folder of ['../x', 'Bad Name', 'basic']) {
      await editor.getByLabel('Folder name').fill(folder);
      await save.click();
      await editor.locator('p.lead[role="alert"]').waitFor();
      assert.deepEqual(themeFolders().filter((f) => !f.startsWith('sea-ink')), [], `${folder} writes nothing`);
    }
    await editor.getByLabel('Folder name').fill('basic-mine');
    await editor.getByLabel('Name', { exact: true }).fill('Mine');
    await editor.getByLabel('Author').fill('Test Maker');
    await save.click();
    await status().filter({ hasText: 'Mine is ready. Choose its tile to use it.' }).waitFor();
    assert.equal(await editor.count(), 0);
    const saved = JSON.parse(readFileSync(path.join(themesDir(), 'basic-mine', 'theme.json'), 'utf8'));
    assert.equal(saved.tokens.light['--ink'], '#222222');
    assert.equal(saved.author.name, 'Test Maker');
  });
});

describe('the theme shelf', () => {
  test('Get adds a built-in theme, Install a package, and a taken id goes through the import dialog', async () => {
    await answerDialogs([writePackage('before-shelf', { id: 'sea-ink', title: 'Sea ink' })]);
    await action('Import theme folder…').click();
    await dialog().getByRole('button', { name: /Import theme|Keep both/ }).click();
    await status().filter({ hasText: 'is ready' }).waitFor();

    await action('Get more themes…').click();
    const shelfDialog = page.getByRole('dialog', { name: 'Get more themes' });
    await shelfDialog.getByRole('list', { name: 'Themes on the shelf' }).waitFor();
    await shelfDialog.getByRole('button', { name: 'Get Arcade' }).click();
    await shelfDialog.getByRole('status').filter({ hasText: 'Arcade is ready. Choose its tile to use it.' }).waitFor();
    await shelfDialog.locator('[data-shelf="arcade"]').getByText('Added').waitFor();
    assert.equal(await shelfDialog.locator('[data-shelf="arcade"] img').count(), 0, 'a card whose picture failed shows none');
    // The pictures arrive as raw bytes: the page gets an ArrayBuffer holding
    // exactly the shelf's file, and each card shows it.
    for (const id of ['sea-glass', 'sea-ink']) {
      const img = shelfDialog.locator(`[data-shelf="${id}"] img`);
      await img.waitFor();
      await eventually(async () => (await img.evaluate((el) => el.complete && el.naturalWidth)) === 48, `the ${id} picture shown`);
    }
    const answer = await page.evaluate(async () => {
      const bytes = await window.__QUILLORY_SHELL__.invoke('theme_shelf_thumb', { id: 'sea-glass', mode: 'dark' });
      return { buffer: bytes instanceof ArrayBuffer, bytes: bytes instanceof ArrayBuffer ? Array.from(new Uint8Array(bytes)) : bytes };
    });
    assert.equal(answer.buffer, true, `the picture is an ArrayBuffer, not ${JSON.stringify(answer.bytes).slice(0, 40)}`);
    assert.deepEqual(Buffer.from(answer.bytes), shelfPicture);

    await shelfDialog.getByRole('button', { name: 'Install Sea glass' }).click();
    await shelfDialog.getByRole('status').filter({ hasText: 'Sea glass is ready.' }).waitFor();
    assert.ok(themeFolders().includes('sea-glass'));
    assert.deepEqual(await findings('shelf'), []);
    await shotBoth(host, page, shots, 'theme-shelf-dialog');

    await shelfDialog.locator('[data-shelf="sea-ink"]').getByRole('button').click();
    await dialog().getByRole('heading', { name: 'Import Sea ink?' }).waitFor();
    await dialog().getByRole('button', { name: 'Replace' }).click();
    await status().filter({ hasText: 'Sea ink is ready.' }).waitFor();
    assert.equal(JSON.parse(readFileSync(path.join(themesDir(), 'sea-ink', 'theme.json'), 'utf8')).version, '2.0.0');
  });
});
