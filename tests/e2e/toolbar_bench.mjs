// The formatting toolbar's figure: typing at the end of a 100 KB note in the
// capture box, each keystroke's handling (the text transaction through the
// editor and every listener, the renders it schedules, and the layout) on a
// page with the toolbar against the same page without it. The page is a
// test-only page built from web/src/toolbar/test_page and served beside the
// program's page; the two are measured interleaved, median per round, best
// of 5 (printed, not asserted).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser, startHost } from './harness.mjs';

const ROUNDS = 5;
const KEYS = 60;
const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, '../../web');
const best = (xs) => Math.min(...xs);

const pageDir = mkdtempSync(path.join(tmpdir(), 'quillory-bench-toolbar-'));
const built = spawnSync(process.execPath, [path.join(web, 'node_modules/vite/bin/vite.js'), 'build', 'src/toolbar/test_page',
  '--config', path.join(web, 'src/card/test_page/vite.config.js'), '--outDir', pageDir], { cwd: web, encoding: 'utf8' });
if (built.status !== 0) throw new Error(`the toolbar page did not build: ${built.stderr}`);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff' };
const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
try {
  await browser.context.route('**/w/main/toolbar/**', async (route) => {
    const rel = new URL(route.request().url()).pathname.replace(/^\/w\/main\/toolbar\//, '') || 'index.html';
    try {
      await route.fulfill({ status: 200, body: readFileSync(path.join(pageDir, rel)), contentType: types[path.extname(rel)] ?? 'application/octet-stream' });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  });
  const open = async (query) => {
    const { page } = await browser.openWindow('main', `toolbar/index.html?${query}`);
    await page.setViewportSize({ width: 1400, height: 800 });
    await page.locator('#captureField').waitFor({ timeout: 30000 });
    // A 100 KB note of short paragraphs, the cursor at its end, the editor focused and current.
    await page.evaluate(() => {
      const field = document.getElementById('captureField');
      const line = '<p>The quick brown fox jumps over the lazy dog, <strong>twice</strong>, at 12:30 near the harbor.</p>';
      field.editor.commands.setContent(line.repeat(Math.ceil(102400 / line.length)));
      field.editor.commands.focus('end');
    });
    await page.waitForTimeout(500);
    return page;
  };
  const withBar = await open('toolbar=1');
  const without = await open('toolbar=0');
  if ((await withBar.locator('#toolbar').count()) !== 1 || (await without.locator('#toolbar').count()) !== 0) {
    throw new Error('the two pages differ in more than the toolbar');
  }
  // One round: KEYS keystrokes, each timed from its transaction to the end of
  // the work it scheduled (a message posted after React's) and the layout.
  const round = (page) => page.evaluate(async (keys) => {
    const field = document.getElementById('captureField');
    const { editor } = field;
    editor.commands.focus('end');
    const tick = () => new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    });
    await tick();
    const times = [];
    for (let i = 0; i < keys; i++) {
      const start = performance.now();
      editor.view.dispatch(editor.state.tr.insertText(i % 7 === 6 ? ' ' : 'x'));
      await tick();
      void field.offsetHeight;
      times.push(performance.now() - start);
      await new Promise((r) => setTimeout(r, 5));
    }
    // The middle half's mean: the timer's 0.1 ms steps are too coarse for a plain median.
    times.sort((a, b) => a - b);
    const middle = times.slice(Math.floor(times.length / 4), Math.ceil((times.length * 3) / 4));
    return middle.reduce((sum, t) => sum + t, 0) / middle.length;
  }, KEYS);
  const out = { bar: [], bare: [] };
  for (let i = 0; i < ROUNDS; i++) {
    out.bar.push(await round(withBar));
    out.bare.push(await round(without));
  }
  console.log(`figure: a keystroke at the end of a 100 KB note with the formatting toolbar shown ${best(out.bar).toFixed(3)} ms; `
    + `the same page without the toolbar ${best(out.bare).toFixed(3)} ms (mean of the middle half of ${KEYS} keys, best of ${ROUNDS}); `
    + `ratio ${(best(out.bar) / best(out.bare)).toFixed(2)} (target at most 1.2)`);
} finally {
  await browser.close();
  const code = await host.stop();
  rmSync(pageDir, { recursive: true, force: true });
  if (code !== 0) throw new Error(`the test host ended with ${code}`);
}
