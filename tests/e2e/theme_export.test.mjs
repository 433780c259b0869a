// Export theme… in Chromium through the test host, in a 1180 by 760 window:
// the preview picture's refusals stop the export in the page, before any save
// dialog and before theme_export; the chosen theme exports with its tile
// scrolled far out of view; built-in themes write a ZIP with its preview, and
// three of them import back as new themes under ids of their own, keeping
// their names. (The
// other built-in themes export in theme_export_shelf.test.mjs, beside these.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually } from './harness.mjs';
import { shotBoth } from './looks.mjs';
import { FIRST_EXPORTS, openExportWindow, PNG, SHOTS as shots } from './theme_export_window.mjs';
import { writePackage } from './theme_packages.mjs';

let exportWindow;
let work;
let host;
let page;
let basicManifest;
let exports;
let answerDialogs;
let dialogsAsked;
let actions;
let status;
let problem;
let panel;
let pickTheme;
let pressExport;
let outcome;

async function importFolder(folder) {
  await answerDialogs([folder]);
  await actions().getByRole('button', { name: 'Import theme folder…', exact: true }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Import theme' }).click();
  await status().filter({ hasText: 'is ready' }).waitFor();
}

before(async () => {
  exportWindow = await openExportWindow('quillory-theme-export-');
  ({ work, host, page, basicManifest, exports, answerDialogs, dialogsAsked, actions, status, problem, panel, pickTheme, pressExport, outcome } = exportWindow);
});

after(() => exportWindow?.close());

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

  test('the chosen theme exports with its tile scrolled far out of view, while Appearance is open', async () => {
    await panel().evaluate((el) => { el.scrollTop = 0; });
    const [first, second] = await page.locator('.tiles [data-pick]').evaluateAll((tiles) => tiles.slice(0, 2).map((t) => t.dataset.pick));
    await pickTheme(first);
    await actions().evaluate((el) => el.scrollIntoView({ block: 'start' }));
    // Drawn as the export reads it: the tile's root in place and wearing its theme.
    const drawn = (id) => page.locator(`[data-pick="${id}"] .tile-preview`).evaluate((el, want) => Boolean(el.shadowRoot?.querySelector(`.tile-root[data-theme="${want}"]`)), id);
    await eventually(async () => !(await drawn(second)), 'the tile beside the chosen one no longer drawn');
    assert.ok(await drawn(first), 'the chosen tile is still drawn');
    await exportsNow(first, await page.locator(`[data-pick="${first}"] .tile-name`).evaluate((el) => el.firstChild.textContent));
    await page.screenshot({ path: path.join(shots, 'theme-export-chosen-far-away.png') });
  });
});

describe('built-in themes', () => {
  test('each exports a ZIP with its preview, and three come back as new themes under their own names', async () => {
    const written = await exportWindow.exportEach(FIRST_EXPORTS, path.join(work, 'out'));

    // The core built-ins are not in the catalogue, so each comes back as a
    // separate copy under an id of its own, keeping the name in its manifest.
    const copies = [['basic', 'Basic'], ['sticky', 'Sticky'], ['bubble', 'Bubble']];
    for (const [id, name] of copies) {
      await answerDialogs([written[id]]);
      await actions().getByRole('button', { name: 'Import theme…', exact: true }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText('This ID belongs to a built-in theme. Keep both creates a separate copy.').waitFor();
      await dialog.getByRole('button', { name: 'Keep both' }).click();
      await status().filter({ hasText: `${name} is ready. Choose its tile to use it.` }).waitFor();
      await pickTheme(`${id}-2`);
    }
    const tileName = (id) => page.locator(`.tiles [data-pick="${id}"] .tile-name`).evaluate((el) => el.firstChild.textContent);
    for (const [id, name] of copies) assert.equal(await tileName(`${id}-2`), name);
    await page.locator('[data-pick="basic-2"]').scrollIntoViewIfNeeded();
    await shotBoth(host, page, shots, 'theme-export-imported-copies');
  });
});
