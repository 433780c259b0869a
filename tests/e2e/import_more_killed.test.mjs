// An import killed part-way, in Chromium through the test host: the host
// killed in the middle of a large file's import leaves each file whole or
// absent, so that importing the same files again makes no second copy.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { eventually, startBrowser, startHost } from './harness.mjs';
import { importScreen, notesIn, paragraphs, textFiles, wholePlan } from './import_files.mjs';

const files = textFiles('quillory-import-killed-');
const { file, write } = files;

after(() => files.remove());

describe('an import killed part-way', () => {
  test('leaves each file whole or absent, and importing again adds no second copy', async () => {
    const small = Array.from({ length: 40 }, (_, i) => `Small paragraph ${i}`);
    // Large enough that its import is still under way, by seconds, when the
    // small file is seen in: the assertions after the kill check that it was.
    const large = Array.from({ length: 4000 }, (_, i) => `Large paragraph ${i} ${'words to fill the line '.repeat(4)}`.trim());
    write('small.txt', paragraphs(...small));
    write('large.txt', paragraphs(...large));
    const dataDir = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-killed-'));
    const hosts = [];
    try {
      const first = await startHost(process.env.QUILLORY_TESTHOST, ['--data-dir', dataDir]);
      hosts.push(first);
      const preview = await backendCall(first, 'import_preview', { paths: [file('small.txt'), file('large.txt')], opts: { newestAtTop: false } });
      let answered = null;
      first.request('POST', '/w/main/ipc/import_commit', { plan: wholePlan(preview) })
        .then((r) => { answered = r; }, (e) => { answered = e; });
      // The small file commits on its own first; the large one is then under way.
      await eventually(() => notesIn(dataDir, 'small') === small.length, 'the small file to be in', 60000);
      process.kill(first.pid, 'SIGKILL');
      await eventually(() => answered !== null, 'the killed import to end');
      assert.ok(answered instanceof Error || answered.status !== 200 || !JSON.parse(answered.text).ok,
        'the import did not finish before the kill');
      rmSync(first.dataDir, { recursive: true, force: true });
      const largeAfterKill = notesIn(dataDir, 'large');
      assert.equal(largeAfterKill, 0, 'the large file was under way when the host was killed');
      assert.equal(notesIn(dataDir, 'small'), small.length);

      const again = await startHost(process.env.QUILLORY_TESTHOST, ['--data-dir', dataDir]);
      hosts.push(again);
      const browser = await startBrowser(again);
      try {
        const { page } = await browser.openWindow('main');
        const { cardAt, primary } = importScreen(page);
        await page.setViewportSize({ width: 1100, height: 720 });
        await page.locator('.tab.is-active').waitFor({ timeout: 20000 });
        await files.drop(again, 'small.txt', 'large.txt');
        await page.locator('.import-rail button').nth(1).waitFor({ timeout: 120000 });
        const created = large.length - largeAfterKill;
        const want = `${created.toLocaleString('en-US')} new notes · ${(small.length + largeAfterKill).toLocaleString('en-US')} unchanged`;
        await eventually(async () => (await page.locator('.import-sum').innerText()) === want, `the summary "${want}"`, 120000);
        await page.locator('.import-rail button', { hasText: 'small.txt' }).click();
        await cardAt(0).locator('.chunk-outcome', { hasText: 'Unchanged' }).waitFor();
        await primary().click();
        await page.locator('.report-lines').waitFor({ timeout: 180000 });
        assert.equal(await page.locator('.report-lines li').first().innerText(),
          `${created.toLocaleString('en-US')} new notes, 0 updated, ${(small.length + largeAfterKill).toLocaleString('en-US')} unchanged.`);
      } finally {
        await browser.close();
      }
      assert.equal(notesIn(dataDir, 'small'), small.length);
      assert.equal(notesIn(dataDir, 'large'), large.length);
    } finally {
      if (hosts[1]) await hosts[1].stop();
      else if (hosts[0]) { try { process.kill(hosts[0].pid, 'SIGKILL'); } catch { /* already gone */ } }
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
