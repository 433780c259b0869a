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
import { readFileSync } from 'node:fs';
import { startBrowser, startHost } from './harness.mjs';

const DRIVER = readFileSync(new URL('../../bench/theme_figures_page.js', import.meta.url), 'utf8');

const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
let failure = null;
try {
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1180, height: 760 });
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
  };
  ${DRIVER}`);
  failure = await done;
} finally {
  await browser.close();
  await host.stop();
}
if (failure !== null) {
  console.error(`theme figures: the page failed: ${failure}`);
  process.exitCode = 1;
}
