// The main window that the Export theme… browser tests drive: Appearance open
// on a test host with every built-in theme (the shelf's ones added through a
// loopback shelf), every theme_export call the page makes watched, and the
// steps those tests share.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import {
  addCatalogThemes, basicManifest, BUILT_IN_IDS, builtInEntry, SHELF_BUILT_IN_IDS, startShelf, writeShelfIndex,
} from './theme_packages.mjs';

export const SHOTS = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
export const PNG = [137, 80, 78, 71, 13, 10, 26, 10];

// The built-in themes are shared between theme_export.test.mjs (the core ones
// and this many of the shelf's) and theme_export_shelf.test.mjs (the rest),
// so that the two files, side by side, take about as long.
const SHELF_SHARE = 6;
export const FIRST_EXPORTS = [...BUILT_IN_IDS.filter((id) => !SHELF_BUILT_IN_IDS.includes(id)), ...SHELF_BUILT_IN_IDS.slice(0, SHELF_SHARE)];
export const SECOND_EXPORTS = SHELF_BUILT_IN_IDS.slice(SHELF_SHARE);

/**
 * Opens the window (`prefix` names the scratch folder, `work`). Answers the
 * window and its steps; `close` ends it all.
 */
export async function openExportWindow(prefix) {
  mkdirSync(SHOTS, { recursive: true });
  const work = mkdtempSync(path.join(tmpdir(), prefix));
  const session = {};
  // Every theme_export call that left the page, with the back end's answer once it came.
  const exports = [];
  const watchExports = (p) => p.on('request', (request) => {
    if (!request.url().endsWith('/ipc/theme_export')) return;
    const call = { answer: null };
    exports.push(call);
    request.response().then(async (response) => { call.answer = response ? JSON.parse(await response.text()) : null; }, () => {});
  });
  const root = path.join(work, 'shelf');
  writeShelfIndex(root, SHELF_BUILT_IN_IDS.map(builtInEntry));
  const shelf = await startShelf(root);
  const close = async () => {
    await closeMainWindow(session);
    shelf.stop();
    rmSync(work, { recursive: true, force: true });
  };
  try {
    // Importing asks for a shown window: the Claude socket folder makes the main one count as shown.
    await openMainWindow(session, { width: 1180, height: 760 }, watchExports,
      [...shelf.hostArgs, '--claude-socket', mkdtempSync(path.join(work, 'run-'))]);
    const { host, page } = session;
    const manifest = await basicManifest(host);
    await addCatalogThemes(host, SHELF_BUILT_IN_IDS);
    await page.locator('#settings-button').click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    await eventually(async () => (await page.locator('[data-pick]').count()) === BUILT_IN_IDS.length, 'every built-in tile');
    return { work, host, page, basicManifest: manifest, exports, close, ...exportSteps(host, page) };
  } catch (error) {
    await close().catch(() => {});
    throw error;
  }
}

function exportSteps(host, page) {
  const actions = () => page.locator('.theme-actions');
  // By its text: some themes decorate buttons with generated content, which joins their accessible names.
  const exportButton = () => actions().locator('button', { hasText: /^Export theme…$/ });
  const status = () => page.locator('.theme-actions-block > p.lead[role="status"]');
  const problem = () => page.locator('.theme-actions-block > p.lead[role="alert"]');
  const steps = {
    actions,
    status,
    problem,
    panel: () => page.locator('.spanel'),
    answerDialogs: (answers) => host.request('POST', '/control/dialogs', { answers }),
    dialogsAsked: async () => JSON.parse((await host.request('GET', '/control/dialogs')).text).length,
    async pickTheme(id) {
      await page.locator(`[data-pick="${id}"]`).click();
      await page.waitForFunction((want) => document.body.dataset.theme === want, id);
    },
    // Presses Export theme… and waits for its outcome: the status or the problem line.
    async pressExport() {
      await exportButton().click();
      await eventually(async () => (await exportButton().isEnabled()) && (await status().count()) + (await problem().count()) > 0,
        'the export to end', 30000);
    },
    // The one-line outcome of the last export, for the log.
    outcome: async () => ((await problem().count()) ? `refused: ${await problem().innerText()}` : `status: ${await status().innerText()}`),
    /** Exports each theme of `ids` into `folder`, checking each ZIP; answers the ZIPs' paths by id. */
    async exportEach(ids, folder) {
      // In the window as a user has it: the chosen tile draws wherever the
      // press of Export theme… scrolls the panel.
      mkdirSync(folder, { recursive: true });
      const written = {};
      for (const id of ids) {
        await steps.pickTheme(id);
        const name = await page.locator(`[data-pick="${id}"] .tile-name`).evaluate((el) => el.firstChild.textContent);
        written[id] = path.join(folder, `${id}.zip`);
        await steps.answerDialogs([written[id]]);
        await steps.pressExport();
        assert.equal(await steps.outcome(), `status: ${name} exported.`, id);
        const listed = execFileSync('unzip', ['-Z1', written[id]], { encoding: 'utf8' }).split('\n');
        for (const file of ['preview.png', 'theme.css', 'theme.json']) assert.ok(listed.includes(file), `${id}'s ZIP lacks ${file}`);
        assert.deepEqual([...execFileSync('unzip', ['-p', written[id], 'preview.png']).subarray(0, 8)], PNG, `${id}'s preview`);
        assert.equal(JSON.parse(execFileSync('unzip', ['-p', written[id], 'theme.json'])).id, id);
      }
      return written;
    },
  };
  return steps;
}
