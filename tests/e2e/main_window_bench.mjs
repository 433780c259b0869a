// The main window's figures, measured in the page with the Performance API
// (printed, not asserted): how soon a stack of 10,000 notes shows its first
// cards against a stack of 100, how many cards stay in the page, and how
// fast search answers each keystroke's query over 50,000 notes.
import { backendCall, stackWithNotes } from './fixtures.mjs';
import { startBrowser, startHost } from './harness.mjs';

const SMALL = 100;
const LARGE = 10000;
const SEARCHED = 50000;
const ROUNDS = 7;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
try {
  const small = await stackWithNotes(host, 'Hundred', SMALL);
  const large = await stackWithNotes(host, 'Ten thousand', LARGE);
  await stackWithNotes(host, 'Filler', SEARCHED - SMALL - LARGE);
  const { page } = await browser.openWindow('main');
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.locator('.tab.is-active').waitFor({ timeout: 30000 });

  // From the tab press to the first card drawn with its note's text.
  const firstCards = async (stackId) => page.evaluate((id) => new Promise((resolve) => {
    const tab = document.getElementById(`stack-tab-${id}`);
    performance.clearMarks();
    performance.mark('switch');
    tab.click();
    const check = () => {
      const panel = document.getElementById('stack-panel');
      const card = panel?.getAttribute('aria-labelledby') === `stack-tab-${id}`
        && [...panel.querySelectorAll('article[data-id] .card-body')].find((el) => el.textContent.trim() !== '');
      if (card) {
        performance.mark('shown');
        resolve({ ms: performance.measure('first cards', 'switch', 'shown').duration, inPage: panel.querySelectorAll('article[data-id]').length });
      } else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }), stackId);

  const times = { small: [], large: [] };
  let inPage = 0;
  for (let i = 0; i < ROUNDS; i++) {
    times.small.push((await firstCards(small.id)).ms);
    const big = await firstCards(large.id);
    times.large.push(big.ms);
    inPage = Math.max(inPage, big.inPage);
  }
  // The back end's share: the stream index of each stack through the bridge alone.
  const bare = await page.evaluate(async ([a, b, rounds]) => {
    const shell = window.__QUILLORY_SHELL__;
    const time = async (stackId) => {
      const start = performance.now();
      await shell.invoke('stream_index', { query: { stackId, filter: 'all', sort: 'newest', tag: null } });
      return performance.now() - start;
    };
    const out = { small: [], large: [] };
    for (let i = 0; i < rounds; i++) { out.small.push(await time(a)); out.large.push(await time(b)); }
    return out;
  }, [small.id, large.id, ROUNDS]);
  console.log(`figure: stream_index alone through the bridge: ${LARGE.toLocaleString('en-US')} notes ${median(bare.large).toFixed(1)} ms, `
    + `${SMALL} notes ${median(bare.small).toFixed(1)} ms (median of ${ROUNDS})`);
  const ratio = median(times.large) / median(times.small);
  console.log(`figure: first cards of a ${LARGE.toLocaleString('en-US')}-note stack ${median(times.large).toFixed(1)} ms, `
    + `of a ${SMALL}-note stack ${median(times.small).toFixed(1)} ms (median of ${ROUNDS}); ratio ${ratio.toFixed(2)} (target at most 1.5)`);
  await page.locator('#stack-panel').evaluate((el) => { el.scrollTop = el.scrollHeight / 2; });
  await page.waitForTimeout(500);
  const afterScroll = await page.locator('#stack-panel article[data-id]').count();
  console.log(`figure: cards in the page for the ${LARGE.toLocaleString('en-US')}-note stack: at most ${Math.max(inPage, afterScroll)} `
    + '(the visible cards and six items either side)');

  // Each prefix of a typed word searched as the dialog searches it, one
  // keystroke every 100 ms; the answer must come before the next one.
  const word = 'lantern harbor';
  const answers = await page.evaluate(async (text) => {
    const shell = window.__QUILLORY_SHELL__;
    const out = [];
    for (let i = 1; i <= text.length; i++) {
      const query = text.slice(0, i).trim();
      if (query === '') continue;
      const start = performance.now();
      await shell.invoke('search', { query: { text: query, limit: 50 } });
      const took = performance.now() - start;
      out.push(took);
      await new Promise((r) => setTimeout(r, Math.max(0, 100 - took)));
    }
    return out;
  }, word);
  const within = answers.filter((ms) => ms < 100).length;
  console.log(`figure: search as you type over ${SEARCHED.toLocaleString('en-US')} notes, ${answers.length} keystrokes at 10 keys/s: `
    + `median ${median(answers).toFixed(1)} ms, max ${Math.max(...answers).toFixed(1)} ms; ${within} of ${answers.length} answered before the next key (target all)`);
  await backendCall(host, 'app_version');
} finally {
  await browser.close();
  await host.stop();
}
