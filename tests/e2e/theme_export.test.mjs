// Export theme… in Chromium through the test host: the preview picture's
// refusals stop the export in the page, before any save dialog and before
// theme_export; and every built-in theme, tried in turn, either writes a
// ZIP with its preview or shows why not, leaving nothing at the chosen path.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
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
    await actions().getByRole('button', { name: 'Reload themes' }).click();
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

  test('a chosen theme whose tile is scrolled far out of view', async () => {
    await panel().evaluate((el) => { el.scrollTop = 0; });
    await pickTheme('basic');
    await actions().evaluate((el) => el.scrollIntoView({ block: 'start' }));
    const drawn = () => page.locator('[data-pick="basic"] .tile-preview').evaluate((el) => Boolean(el.shadowRoot?.querySelector('.tile-root')));
    await eventually(async () => !(await drawn()), 'basic\'s tile no longer drawn');
    await refused('Open Appearance to preview this theme before exporting.', 'refused-out-of-view');
  });
});

describe('built-in themes', () => {
  test('each exports a ZIP with its preview, or shows the reason and writes nothing', async () => {
    // Every tile and the actions in view, so that every tile draws.
    await page.setViewportSize({ width: 1100, height: 2400 });
    await panel().evaluate((el) => { el.scrollTop = 0; });
    const results = [];
    // A save path stays scripted until a save dialog takes it.
    let pending = null;
    for (const id of BUILT_IN_IDS) {
      await pickTheme(id);
      if (!pending) {
        pending = path.join(work, 'out', id, `${id}.zip`);
        mkdirSync(path.dirname(pending), { recursive: true });
        await answerDialogs([pending]);
      }
      const asked = await dialogsAsked();
      const sent = exports.length;
      await pressExport();
      const saved = (await dialogsAsked()) > asked ? pending : null;
      if (saved) pending = null;
      const line = await outcome();
      if (line.startsWith('status:')) {
        assert.ok(saved, `${id}: ${line} without a save dialog`);
        assert.match(line, / exported\.$/, `${id}: ${line}`);
        results.push({ id, written: saved });
        console.log(`export: ${id}: written`);
        continue;
      }
      const message = line.slice('refused: '.length);
      assert.ok(message.trim().length > 0, `${id} refused without a message`);
      const byBackEnd = exports.length > sent;
      if (byBackEnd) {
        const call = await eventually(() => exports[sent].answer, `${id}'s theme_export answer`);
        assert.equal(call.ok, false, `${id}: ${line} though theme_export answered ${JSON.stringify(call)}`);
        assert.equal(message, call.error.message, `${id} shows the back end's sentence`);
      }
      if (saved) assert.deepEqual(readdirSync(path.dirname(saved)), [], `${id} leaves nothing at the save path`);
      results.push({ id, refused: message, byBackEnd });
      console.log(`export: ${id}: refused: ${message}`);
    }
    await page.setViewportSize({ width: 1100, height: 800 });

    // A drawn built-in tile always makes a preview picture: its fonts have WOFF2 sources and its assets are the page's.
    assert.deepEqual(results.filter((r) => r.refused && !r.byBackEnd).map((r) => `${r.id}: ${r.refused}`), []);

    const basic = results.find((r) => r.id === 'basic');
    assert.ok(basic.written, `basic: ${basic.refused}`);
    const listed = execFileSync('unzip', ['-Z1', basic.written], { encoding: 'utf8' }).split('\n');
    for (const name of ['preview.png', 'theme.css', 'theme.json']) assert.ok(listed.includes(name), `basic's ZIP lacks ${name}`);
    const png = execFileSync('unzip', ['-p', basic.written, 'preview.png']);
    assert.deepEqual([...png.subarray(0, 8)], PNG);
    assert.equal(JSON.parse(execFileSync('unzip', ['-p', basic.written, 'theme.json'])).id, 'basic');
    for (const { id, written } of results.filter((r) => r.written)) {
      assert.deepEqual([...execFileSync('unzip', ['-p', written, 'preview.png']).subarray(0, 8)], PNG, `${id}'s ZIP holds its preview`);
    }
  });
});
