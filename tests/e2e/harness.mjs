// Starts the test host on a fresh data folder and Debian's chromium on a fresh
// profile, and opens the program's windows in it. Everything stays on the
// loopback: names other than 127.0.0.1 do not resolve, and whatever is not
// loopback goes to a proxy port where nothing listens. (Playwright's request
// routing would do the same but sends every request through node, which
// would swamp the round-trip figure.)
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

// Debian's headless shell of chromium: the same engine without the full
// browser around it, which draws and screenshots the same pages for about a
// sixth less CPU.
const CHROMIUM = process.env.QUILLORY_CHROMIUM || '/usr/bin/chromium-headless-shell';
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  '--proxy-server=http://127.0.0.1:9',
];

export async function startHost(executable, extraArgs = []) {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-data-'));
  const child = spawn(executable, ['--data-dir', dataDir, '--port', '0', ...extraArgs], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    // Generous: a sanitized host loading its libraries beside a full test run
    // can take many seconds; the limit only decides how long a broken one hangs.
    const timer = setTimeout(() => reject(new Error('the test host printed no address within 120 s')), 120000);
    lines.once('line', (line) => { clearTimeout(timer); resolve(line); });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`the test host ended with ${code}`)); });
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+) token (\S+)$/.exec(first);
  if (!match) throw new Error(`unexpected first line from the test host: ${first}`);
  const [, origin, token] = match;
  return {
    origin,
    token,
    dataDir,
    pid: child.pid,
    async request(method, urlPath, body) {
      const response = await fetch(origin + urlPath, {
        method,
        headers: { 'X-Test-Token': token, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: response.status, text: await response.text() };
    },
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const code = await ended;
      rmSync(dataDir, { recursive: true, force: true });
      return code;
    },
  };
}

export async function startBrowser(host) {
  const profile = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    extraHTTPHeaders: { 'X-Test-Token': host.token },
  });
  // Waits for what the page shows, not for a time: the limit is only how long
  // a broken step hangs, so it allows for a machine busy with the other tests.
  context.setDefaultTimeout(60000);
  return {
    context,
    // A window of the program: its init script first, then its page.
    async openWindow(label, pagePath = '') {
      const init = await host.request('GET', `/w/${label}/init.js`);
      if (init.status !== 200) throw new Error(`init.js answered ${init.status}`);
      const page = await context.newPage();
      const violations = [];
      await page.exposeFunction('__recordViolation', (v) => violations.push(v));
      await page.addInitScript({ content: init.text });
      await page.addInitScript(() => {
        document.addEventListener('securitypolicyviolation', (e) => {
          window.__recordViolation({ directive: e.effectiveDirective, blocked: e.blockedURI });
        });
      });
      await page.goto(`${host.origin}/w/${label}/${pagePath}`);
      return { page, violations };
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

const median = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// The page's own timings of `count` calls made one after another, in
// milliseconds: app_version through the bridge, and for comparison a bare
// fetch of the same origin's entry document (what the browser and the HTTP
// exchange cost alone).
export async function roundTrips(page, count) {
  const [bridge, bare] = await page.evaluate(async (n) => {
    const shell = window.__QUILLORY_SHELL__;
    const timed = async (call) => {
      const out = [];
      for (let i = 0; i < n; i++) {
        const start = performance.now();
        await call();
        out.push(performance.now() - start);
      }
      return out;
    };
    const bridgeTimes = await timed(() => shell.invoke('app_version', {}));
    const bareTimes = await timed(() => fetch(location.pathname, { cache: 'no-store' }).then((r) => r.arrayBuffer()));
    return [bridgeTimes, bareTimes];
  }, count);
  return { bridge: median(bridge), bare: median(bare) };
}

export function figureLine({ bridge, bare }, count) {
  return `figure: app_version round trip from the page through the test host, median of ${count} calls: ` +
    `${bridge.toFixed(3)} ms (target at most 2 ms); a bare fetch of the page in the same browser: ` +
    `${bare.toFixed(3)} ms; ratio ${(bridge / bare).toFixed(2)}`;
}

// A command answered by the back end as a window would call it; rejects with the error's JSON.
export async function backendCall(host, command, args = {}, label = 'main') {
  const { status, text } = await host.request('POST', `/w/${label}/ipc/${command}`, args);
  if (status !== 200) throw new Error(`${command} answered ${status}`);
  const envelope = JSON.parse(text);
  if (!envelope.ok) throw new Error(`${command} failed: ${JSON.stringify(envelope.error)}`);
  return envelope.value;
}

// Polls `check` every 100 ms until it gives a value, failing after `timeout` ms
// (a bound on a hang, generous for a machine busy with the other tests).
export async function eventually(check, what, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Brings the page's colours and shadows to where a change of theme or mode
// sent them: a layout read starts the easing at once, and its transitions are
// finished, which shows their end state as waiting them out would, without
// holding the test for the theme's motion time at every change. One that
// cannot be finished is waited for (ending or cancelled settles it too).
export async function eased(page) {
  await page.evaluate(async () => {
    void document.documentElement.offsetHeight;
    const easing = document.getAnimations().filter((a) => a instanceof CSSTransition);
    for (const transition of easing) {
      try { transition.finish(); } catch { /* awaited below */ }
    }
    await Promise.allSettled(easing.map((a) => a.finished));
  });
}

// The main window of a fresh test host, sized and showing its stack tabs. The
// session is filled as each part starts, so closeMainWindow stops whatever
// did start when a later step failed.
//   const session = {};
//   before(async () => ({ host, browser, main, page } = await openMainWindow(session, { width: 1100, height: 720 })));
//   after(() => closeMainWindow(session));
export async function openMainWindow(session, size, onPage = () => {}, hostArgs = []) {
  session.host = await startHost(process.env.QUILLORY_TESTHOST, hostArgs);
  session.browser = await startBrowser(session.host);
  session.main = await session.browser.openWindow('main');
  session.page = session.main.page;
  onPage(session.page);
  await session.page.setViewportSize(size);
  await session.page.locator('.tab.is-active').waitFor({ timeout: 20000 });
  return session;
}

export async function closeMainWindow({ host, browser, main }) {
  if (main) assert.deepEqual(main.violations, [], 'no content security policy violations');
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, 'the test host ends cleanly');
}
