// The import screen's figures, measured in the page with the Performance API
// side by side with the back end's command alone, interleaved (printed, not
// asserted):
//   - a 10 MB file of 20,000 paragraphs: from the drop to the first cards
//     drawn, against the import_preview round trip alone;
//   - importing QUILLORY_IMPORT_BENCH_MB megabytes of text (100 by default):
//     from Import to the report drawn, against import_commit with the same
//     plan called directly, each on its own copy of the file.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startBrowser, startHost } from './harness.mjs';

const PREVIEW_ROUNDS = 5;
const COMMIT_ROUNDS = Number(process.env.QUILLORY_IMPORT_BENCH_ROUNDS || 3);
const COMMIT_MB = Number(process.env.QUILLORY_IMPORT_BENCH_MB || 100);
const best = (xs) => Math.min(...xs);
const paragraph = (i) => `Paragraph ${i} ${'lorem ipsum dolor sit amet '.repeat(18)}`.trim();
// Paragraphs of about 500 bytes, enough of them for `bytes`.
const textOf = (bytes, tag) => {
  const out = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const p = `${tag} ${paragraph(i)}`;
    out.push(p);
    size += p.length + 3;
  }
  return out.join('\n\n\n');
};

const folder = mkdtempSync(path.join(tmpdir(), 'quillory-import-bench-'));
const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
try {
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.locator('.tab.is-active').waitFor({ timeout: 30000 });

  // The first cards of a 10 MB file.
  const ten = path.join(folder, 'ten.txt');
  writeFileSync(ten, Array.from({ length: 20000 }, (_, i) => paragraph(i)).join('\n\n\n'));
  const previewTimes = { page: [], bare: [] };
  for (let i = 0; i < PREVIEW_ROUNDS; i++) {
    previewTimes.page.push(await page.evaluate((p) => new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (document.querySelector('.import-list article')) { seen.disconnect(); resolve(performance.now() - start); }
      });
      seen.observe(document.body, { subtree: true, childList: true });
      const start = performance.now();
      window.dispatchEvent(new CustomEvent('quillory:drag-drop', { detail: { type: 'drop', paths: [p], position: null } }));
    }), ten));
    await page.keyboard.press('Escape');
    await page.locator('section.import').waitFor({ state: 'detached' });
    previewTimes.bare.push(await page.evaluate(async (p) => {
      const start = performance.now();
      await window.__QUILLORY_SHELL__.invoke('import_preview', { paths: [p], opts: { newestAtTop: false } });
      return performance.now() - start;
    }, ten));
  }
  console.log(`figure: import screen, a 10 MB file of 20,000 paragraphs, drop to the first cards drawn: ${best(previewTimes.page).toFixed(1)} ms; `
    + `import_preview alone ${best(previewTimes.bare).toFixed(1)} ms (best of ${PREVIEW_ROUNDS}); `
    + `ratio ${(best(previewTimes.page) / best(previewTimes.bare)).toFixed(2)} (target at most 1.5)`);

  // Importing through the screen against import_commit with the same plan.
  const commitTimes = { page: [], bare: [] };
  for (let i = 0; i < COMMIT_ROUNDS; i++) {
    const text = textOf(COMMIT_MB * 1048576, `r${i}`);
    const mine = path.join(folder, `screen-${i}.txt`);
    const other = path.join(folder, `direct-${i}.txt`);
    writeFileSync(mine, text);
    writeFileSync(other, text);
    await page.evaluate((p) => window.dispatchEvent(new CustomEvent('quillory:drag-drop', { detail: { type: 'drop', paths: [p], position: null } })), mine);
    await page.locator('.import-list article').first().waitFor({ timeout: 600000 });
    await page.waitForFunction(() => document.querySelector('.import-sum')?.textContent.includes('new note'), null, { timeout: 600000 });
    commitTimes.page.push(await page.evaluate(() => new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (document.querySelector('.report-lines')) { seen.disconnect(); resolve(performance.now() - start); }
      });
      seen.observe(document.body, { subtree: true, childList: true });
      const start = performance.now();
      document.querySelector('.import-foot .btn-primary').click();
    })));
    await page.locator('.import-foot .btn-primary', { hasText: 'Done' }).click();
    await page.locator('section.import').waitFor({ state: 'detached' });
    commitTimes.bare.push(await page.evaluate(async (p) => {
      const shell = window.__QUILLORY_SHELL__;
      const { files } = await shell.invoke('import_preview', { paths: [p], opts: { newestAtTop: false } });
      const [f] = files;
      const plan = {
        files: [{
          path: f.path, mtime: f.mtime, newestAtTop: false, stackId: null,
          newStack: { name: p.split('/').pop().replace(/\.txt$/i, ''), color: null, theme: null },
          chunks: f.chunks.map((c) => ({ text: c.text.trim(), skip: false, vault: false, importAnyway: false, vaultLabel: null, color: null, kind: null })),
        }],
      };
      const start = performance.now();
      await shell.invoke('import_commit', { plan });
      const took = performance.now() - start;
      await shell.invoke('take_import_report', {});
      return took;
    }, other));
    rmSync(mine);
    rmSync(other);
  }
  const sizeNote = COMMIT_MB === 100 ? '100 MB' : `${COMMIT_MB} MB (not the 100 MB of the target: a smaller size was asked for)`;
  console.log(`figure: import screen, importing ${sizeNote} of text, Import to the report drawn: ${best(commitTimes.page).toFixed(1)} ms; `
    + `import_commit with the same plan alone ${best(commitTimes.bare).toFixed(1)} ms (best of ${COMMIT_ROUNDS}); `
    + `ratio ${(best(commitTimes.page) / best(commitTimes.bare)).toFixed(2)} (target at most 1.2)`);
} finally {
  await browser.close();
  await host.stop();
  rmSync(folder, { recursive: true, force: true });
}
