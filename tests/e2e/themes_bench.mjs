// The figures of the built-in themes' decorations in headless Chromium
// through the test host, each against the same page in `basic`,
// interleaved, best of 5 (printed, not asserted). The page-side driver,
// bench/theme_figures_page.js, is the same one the program's own WebKitGTK
// window runs (bench/theme_window_figures.cpp): it seeds a stack of 1,000
// notes through the bridge, opens it and measures
//   switching the window to a theme: from setting the body's theme to the
//   next frame drawn;
//   scrolling a stream of 1,000 cards: the mean time between frames while
//   the stream scrolls by a fixed step each frame, and the slowest tenth.
// The window wears `worst-passing`, a package holding the worst sheet the
// theme contract still lets through (tests/e2e/theme_worst.mjs), so the driver
// also sets it against the heaviest built-in theme. QUILLORY_THEME_FIGURES=a,b
// limits the built-in themes measured.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { backendCall } from './fixtures.mjs';
import { startBrowser, startHost } from './harness.mjs';
import { writePackage } from './theme_packages.mjs';
import { writeWorstFiles } from './theme_worst.mjs';

const DRIVER = readFileSync(new URL('../../bench/theme_figures_page.js', import.meta.url), 'utf8');

// Editing basic (for its manifest) asks for a shown window: the Claude socket folder makes the main one count as shown.
const socketDir = mkdtempSync(path.join(tmpdir(), 'quillory-theme-figures-'));
const host = await startHost(process.env.QUILLORY_TESTHOST, ['--claude-socket', socketDir]);
const browser = await startBrowser(host);
let failure = null;
try {
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1180, height: 760 });
  // The package is basic's manifest with the worst sheet, worn from the next load on.
  await page.locator('.tab.is-active').waitFor();
  const { manifest, ticket } = await backendCall(host, 'theme_edit_begin', { id: 'basic' });
  await backendCall(host, 'theme_edit_cancel', { ticket });
  const worst = path.join(host.dataDir, 'themes', 'worst-passing');
  writePackage(worst, manifest, { id: 'worst-passing', title: 'Worst passing' });
  writeWorstFiles(worst, 'worst-passing');
  const { skipped } = await backendCall(host, 'installed_themes');
  if (skipped.length > 0) throw new Error(`the worst sheet was refused: ${JSON.stringify(skipped)}`);
  await backendCall(host, 'set_appearance_settings', { patch: { theme: 'worst-passing' } });
  await page.reload();
  await page.waitForFunction(() => document.getElementById('quillory-installed-themes')?.textContent
    .includes('[data-theme="worst-passing"]'));
  const version = browser.context.browser()?.version() ?? await page.evaluate(() => navigator.userAgent);
  console.log(`theme figures in headless Chromium through the test host (${version})`);
  let finished;
  const done = new Promise((resolve) => { finished = resolve; });
  await page.exposeFunction('__themeFigureLine', (text) => console.log(text));
  await page.exposeFunction('__themeFiguresDone', (why) => finished(why));
  // Evaluated from here, the driver is not held to the page's script policy,
  // which admits only the page's own files.
  await page.evaluate(`window.__QUILLORY_FIGURES__ = {
    line: (text) => window.__themeFigureLine(text),
    done: (failure) => window.__themeFiguresDone(failure),
    ${process.env.QUILLORY_THEME_FIGURES ? `themes: ${JSON.stringify(process.env.QUILLORY_THEME_FIGURES.split(','))},` : ''}
  };
  ${DRIVER}`);
  failure = await done;
} finally {
  await browser.close();
  await host.stop();
  rmSync(socketDir, { recursive: true, force: true });
}
if (failure !== null) {
  console.error(`theme figures: the page failed: ${failure}`);
  process.exitCode = 1;
}
