// Export theme… in Chromium through the test host: the preview picture's
// refusals stop the export in the page, before any save dialog and before
// theme_export; a chosen tile only scrolled out of view is scrolled back and
// exported; every built-in theme writes a ZIP with its preview, and three of
// them import back as new themes whose names read apart from the built-ins.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { shotBoth } from './looks.mjs';
import {
  addCatalogThemes, BUILT_IN_IDS, builtInEntry, SHELF_BUILT_IN_IDS, startShelf, writePackage, writeShelfIndex,
} from './theme_packages.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const session = {};
const work = mkdtempSync(path.join(tmpdir(), 'quillory-theme-export-'));
const PNG = [137, 80, 78, 71, 13, 10, 26, 10];
let host;
let page;
let shelf;
let basicManifest;
// Every theme_export call that left the page, with the back end's answer once it came.
const exports = [];

const answerDialogs = (answers) => host.request('POST', '/control/dialogs', { answers });
const dialogsAsked = async () => JSON.parse((await host.request('GET', '/control/dialogs')).text).length;
const actions = () => page.locator('.theme-actions');
// By its text: some themes decorate buttons with generated content, which joins their accessible names.
const exportButton = () => actions().locator('button', { hasText: /^Export theme…$/ });
const status = () => page.locator('.theme-actions-block > p.lead[role="status"]');
const problem = () => page.locator('.theme-actions-block > p.lead[role="alert"]');
const panel = () => page.locator('.spanel');
// Whether the element lies wholly inside the settings panel's view.
const inView = (selector) => page.locator(selector).evaluate((el) => {
  const box = el.getBoundingClientRect();
  const view = el.closest('.spanel').getBoundingClientRect();
  return box.top >= view.top && box.bottom <= view.bottom;
});

function watchExports(p) {
  p.on('request', (request) => {
    if (!request.url().endsWith('/ipc/theme_export')) return;
    const call = { answer: null };
    exports.push(call);
    request.response().then(async (response) => { call.answer = response ? JSON.parse(await response.text()) : null; }, () => {});
  });
}

async function pickTheme(id) {
  await page.locator(`[data-pick="${id}"]`).click();
  await eventually(async () => (await page.evaluate(() => document.body.dataset.theme)) === id, `the window in ${id}`);
}

// Presses Export theme… and waits for its outcome: the status or the problem line.
async function pressExport() {
  await exportButton().click();
  await eventually(async () => (await exportButton().isEnabled()) && (await status().count()) + (await problem().count()) > 0,
    'the export to end', 30000);
}

// The one-line outcome of the last export, for the log.
const outcome = async () => ((await problem().count()) ? `refused: ${await problem().innerText()}` : `status: ${await status().innerText()}`);

async function importFolder(folder) {
  await answerDialogs([folder]);
  await actions().getByRole('button', { name: 'Import theme folder…', exact: true }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Import theme' }).click();
  await status().filter({ hasText: 'is ready' }).waitFor();
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  const root = path.join(work, 'shelf');
  writeShelfIndex(root, SHELF_BUILT_IN_IDS.map(builtInEntry));
  shelf = await startShelf(root);
  // Importing asks for a shown window: the Claude socket folder makes the main one count as shown.
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 800 }, watchExports,
    [...shelf.hostArgs, '--claude-socket', mkdtempSync(path.join(work, 'run-'))]));
  basicManifest = await page.evaluate(async () => {
    const shell = window.__QUILLORY_SHELL__;
    const source = await shell.invoke('theme_edit_begin', { id: 'basic' });
    await shell.invoke('theme_edit_cancel', { ticket: source.ticket });
    return source.manifest;
  });
  await addCatalogThemes(host, SHELF_BUILT_IN_IDS);
  await page.locator('#settings-button').click();
  await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
  await eventually(async () => (await page.locator('[data-pick]').count()) === BUILT_IN_IDS.length, 'every built-in tile');
});

after(async () => {
  await closeMainWindow(session);
  shelf?.stop();
  rmSync(work, { recursive: true, force: true });
});

describe('export refusals', () => {
  // A refusal of the preview picture: its sentence in the problem line, and
  // no save dialog, no theme_export call and no status.
  async function refused(message, shot) {
    const asked = await dialogsAsked();
    const sent = exports.length;
    await pressExport();
    assert.equal(await problem().innerText(), message);
    assert.equal(await status().count(), 0);
    assert.equal(exports.length, sent, 'nothing reaches theme_export');
    assert.equal(await dialogsAsked(), asked, 'no save dialog');
    await problem().scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(shots, `theme-export-${shot}.png`) });
  }

  // The same theme exports once the cause is gone.
  async function exportsNow(id, name) {
    const out = path.join(work, `${id}-after.zip`);
    await answerDialogs([out]);
    await pressExport();
    assert.equal(await outcome(), `status: ${name} exported.`);
    assert.deepEqual([...execFileSync('unzip', ['-p', out, 'preview.png']).subarray(0, 8)], PNG);
  }

  test('a preview font without a WOFF2 source', async () => {
    // The back end lets no package name a font other than WOFF2, so the
    // theme's sheet gains a WOFF-only face on its way to the page: the one
    // its body text is set in.
    const face = '@font-face{font-family:"Sea Type";src:url("/assets/sea-type-400.woff") format("woff")}';
    await page.route('**/ipc/installed_themes', async (route) => {
      const response = await route.fetch();
      const envelope = await response.json();
      for (const theme of envelope.value?.themes ?? []) if (theme.id === 'sea-type') theme.css += `\n${face}`;
      await route.fulfill({ response, json: envelope });
    });
    try {
      const font = { '--font-body': '"Sea Type", Georgia, serif' };
      await importFolder(writePackage(path.join(work, 'sea-type'), basicManifest,
        { id: 'sea-type', title: 'Sea type', tokens: { light: font, dark: font } }));
      await pickTheme('sea-type');
      await refused('The theme preview font has no portable WOFF2 source.', 'refused-woff');
    } finally {
      await page.unroute('**/ipc/installed_themes');
    }
    // The export must see the list read again, not the altered one.
    const reread = page.waitForResponse('**/ipc/installed_themes');
    await actions().getByRole('button', { name: 'Reload themes' }).click();
    await reread;
    await exportsNow('sea-type', 'Sea type');
  });

  test('an asset outside the theme', async () => {
    // An older CSS-only theme may name any address; its rule that reaches
    // into another theme's tile comes with that tile's preview.
    await importFolder(writePackage(path.join(work, 'sea-ink'), basicManifest, { id: 'sea-ink', title: 'Sea ink' }));
    const legacy = path.join(host.dataDir, 'themes', 'tide');
    mkdirSync(legacy, { recursive: true });
    writeFileSync(path.join(legacy, 'theme.css'), '[data-theme="tide"] { --ground: #f4f1ea; }\n'
      + '[data-theme="tide"] [data-theme="sea-ink"] .window { background-image: url(https://example.com/paper.png); }\n');
    await actions().getByRole('button', { name: 'Reload themes' }).click();
    await page.locator('[data-pick="tide"]').waitFor();
    await pickTheme('sea-ink');
    await refused('The theme preview contains an unsupported asset.', 'refused-asset');
    rmSync(legacy, { recursive: true });
    await actions().getByRole('button', { name: 'Reload themes' }).click();
    await page.locator('[data-pick="tide"]').waitFor({ state: 'detached' });
    await exportsNow('sea-ink', 'Sea ink');
  });

  test('a chosen theme whose tile the filter hides', async () => {
    await pickTheme('basic');
    const filter = page.getByRole('textbox', { name: 'Filter themes' });
    await filter.fill('no theme is called this');
    await page.locator('[data-pick="basic"]').waitFor({ state: 'detached' });
    try {
      await refused('Open Appearance to preview this theme before exporting.', 'refused-filtered');
    } finally {
      await filter.fill('');
    }
  });
});

describe('a chosen theme scrolled out of view', () => {
  test('is scrolled into view to be drawn and exported, and the view goes back', async () => {
    await panel().evaluate((el) => { el.scrollTop = 0; });
    await pickTheme('basic');
    await actions().evaluate((el) => el.scrollIntoView({ block: 'start' }));
    const drawn = () => page.locator('[data-pick="basic"] .tile-preview').evaluate((el) => Boolean(el.shadowRoot?.querySelector('.tile-root')));
    await eventually(async () => !(await drawn()), 'basic\'s tile no longer drawn');
    // Whether the tile came wholly into view at some scroll on the way.
    await panel().evaluate((el) => {
      const tile = el.querySelector('[data-pick="basic"]');
      window.tileSeen = false;
      el.addEventListener('scroll', () => {
        const box = tile.getBoundingClientRect();
        const view = el.getBoundingClientRect();
        window.tileSeen ||= box.top >= view.top && box.bottom <= view.bottom;
      });
    });
    const out = path.join(work, 'basic-scrolled.zip');
    await answerDialogs([out]);
    await pressExport();
    assert.equal(await outcome(), 'status: Basic exported.');
    assert.deepEqual([...execFileSync('unzip', ['-p', out, 'preview.png']).subarray(0, 8)], PNG);
    assert.ok(await page.evaluate(() => window.tileSeen), 'the tile was scrolled into view');
    // Back where the user was: the status under the button, the tile away.
    assert.ok(await inView('.theme-actions-block > p.lead[role="status"]'), 'the status line is in view');
    assert.ok(!(await inView('[data-pick="basic"]')), 'the tile is out of view again');
    await page.screenshot({ path: path.join(shots, 'theme-export-scrolled-tile.png') });
  });
});

describe('built-in themes', () => {
  test('each exports a ZIP with its preview, and three come back as new themes of their own names', async () => {
    // Every tile and the actions in view, so that every tile draws.
    await page.setViewportSize({ width: 1100, height: 2400 });
    await panel().evaluate((el) => { el.scrollTop = 0; });
    const written = {};
    mkdirSync(path.join(work, 'out'));
    for (const id of BUILT_IN_IDS) {
      await pickTheme(id);
      const name = await page.locator(`[data-pick="${id}"] .tile-name`).evaluate((el) => el.firstChild.textContent);
      written[id] = path.join(work, 'out', `${id}.zip`);
      await answerDialogs([written[id]]);
      await pressExport();
      assert.equal(await outcome(), `status: ${name} exported.`, id);
      const listed = execFileSync('unzip', ['-Z1', written[id]], { encoding: 'utf8' }).split('\n');
      for (const file of ['preview.png', 'theme.css', 'theme.json']) assert.ok(listed.includes(file), `${id}'s ZIP lacks ${file}`);
      assert.deepEqual([...execFileSync('unzip', ['-p', written[id], 'preview.png']).subarray(0, 8)], PNG, `${id}'s preview`);
      assert.equal(JSON.parse(execFileSync('unzip', ['-p', written[id], 'theme.json'])).id, id);
    }

    // The core built-ins are not in the catalogue, so each comes back as a
    // separate copy, named apart from the built-in it was made from.
    for (const [id, name] of [['basic', 'Basic'], ['sticky', 'Sticky'], ['bubble', 'Bubble']]) {
      await answerDialogs([written[id]]);
      await actions().getByRole('button', { name: 'Import theme…', exact: true }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText('This ID belongs to a built-in theme. Keep both creates a separate copy.').waitFor();
      await dialog.getByRole('button', { name: 'Keep both' }).click();
      await status().filter({ hasText: `${name} copy is ready. Choose its tile to use it.` }).waitFor();
      await pickTheme(`${id}-2`);
    }
    const names = await page.locator('.tiles [data-pick] .tile-name').evaluateAll((els) => els.map((el) => el.firstChild.textContent));
    assert.deepEqual(names.filter((n) => / copy$/.test(n)), ['Basic copy', 'Bubble copy', 'Sticky copy']);
    assert.equal(new Set(names).size, names.length, `no two tiles read alike: ${names.join(', ')}`);
    await page.locator('[data-pick="basic-2"]').scrollIntoViewIfNeeded();
    await shotBoth(host, page, shots, 'theme-export-imported-copies');
    await page.setViewportSize({ width: 1100, height: 800 });
  });
});
