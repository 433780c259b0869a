// The figures of the built-in themes' decorations in headless Chromium
// through the test host, each against the same page in `basic`,
// interleaved, best of 5 (printed, not asserted):
//   switching the window to a theme: from setting the body's theme to the
//   next frame drawn;
//   scrolling a stream of 1,000 cards: the mean time between frames while
//   the stream scrolls by a fixed step each frame, and the slowest tenth.
import { backendCall, fixtureText } from './fixtures.mjs';
import { startBrowser, startHost } from './harness.mjs';

const ROUNDS = 5;
const DECORATED = ['sticky', 'jotter', 'admiral', 'bubble', 'starship', 'halftone', 'comic', 'terminal', 'blueprint',
  'receipt', 'snapshot', 'chalkboard', 'zine', 'arcade', 'legalpad', 'newsprint', 'frosted', 'torn', 'notepad', 'glassy', 'orbit'];
const COLORS = ['yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray', null];
const best = (xs) => Math.min(...xs);

const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
try {
  // A thousand notes in every paper colour and none, a hundred a call.
  const stack = await backendCall(host, 'stack_create', { new: { name: 'Thousand', color: null, theme: null } });
  for (let start = 0; start < 1000; start += 100) {
    const pieces = Array.from({ length: 100 }, (_, k) => fixtureText(start + k));
    const colors = pieces.map((_, k) => COLORS[(start + k) % COLORS.length] ?? 'gray');
    const text = pieces.join('\n\n\n');
    await backendCall(host, 'quick_capture_commit', { stackId: stack.id, text, colors, vaulted: false })
      .catch(() => backendCall(host, 'quick_capture_commit', { stackId: stack.id, text, colors: [], vaulted: false }));
  }
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1180, height: 760 });
  await page.locator(`#stack-tab-${stack.id}`).click({ timeout: 30000 });
  await page.locator('article.card').first().waitFor({ timeout: 30000 });

  // Setting the theme, then the next frame: style, layout and paint of the
  // whole window in the new theme.
  const switchTo = (theme) => page.evaluate((t) => new Promise((resolve) => {
    const start = performance.now();
    document.body.dataset.theme = t;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now() - start);
      channel.port2.postMessage(null);
    });
  }), theme);

  // Scrolling the stream a step each frame for a while: the frame times.
  const scroll = () => page.evaluate(() => new Promise((resolve) => {
    const region = document.querySelector('.scroll');
    region.scrollTop = 0;
    const gaps = [];
    let last = 0;
    let frames = 0;
    const step = (now) => {
      if (last) gaps.push(now - last);
      last = now;
      region.scrollTop += 37;
      if (++frames < 45) requestAnimationFrame(step);
      else {
        gaps.sort((a, b) => a - b);
        resolve({ mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, slow: gaps[Math.floor(gaps.length * 0.9)] });
      }
    };
    requestAnimationFrame(step);
  }));

  for (const mode of ['light', 'dark']) {
    await page.evaluate((m) => { document.body.dataset.mode = m; }, mode);
    for (const theme of DECORATED) {
      const into = { theme: [], basic: [] };
      const frames = { theme: [], basic: [], themeSlow: [], basicSlow: [] };
      for (let i = 0; i < ROUNDS; i++) {
        await switchTo('basic');
        into.theme.push(await switchTo(theme));
        const a = await scroll();
        frames.theme.push(a.mean);
        frames.themeSlow.push(a.slow);
        into.basic.push(await switchTo('basic'));
        const b = await scroll();
        frames.basic.push(b.mean);
        frames.basicSlow.push(b.slow);
      }
      console.log(`figure: switching the window to ${theme} (${mode}), to the next frame: ${best(into.theme).toFixed(1)} ms; `
        + `to basic ${best(into.basic).toFixed(1)} ms (best of ${ROUNDS}); ratio ${(best(into.theme) / best(into.basic)).toFixed(2)} (target at most 1.5)`);
      console.log(`figure: scrolling 1,000 cards in ${theme} (${mode}), mean frame ${best(frames.theme).toFixed(1)} ms `
        + `(slowest tenth ${best(frames.themeSlow).toFixed(1)} ms); basic ${best(frames.basic).toFixed(1)} ms `
        + `(${best(frames.basicSlow).toFixed(1)} ms) (best of ${ROUNDS}); ratio ${(best(frames.theme) / best(frames.basic)).toFixed(2)} (target at most 1.5)`);
    }
  }
} finally {
  await browser.close();
  await host.stop();
}
