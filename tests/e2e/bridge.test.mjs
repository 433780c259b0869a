// The page through the test host in Chromium: it renders, reaches the back
// end, is refused what its window may not call, cannot leave its origin, and
// receives hostile event payloads as plain data.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { eventually, figureLine, roundTrips, startBrowser, startHost } from './harness.mjs';
import { cssItems, holdsBlocks, splitTopLevel } from '../../web/scripts/preview-style.mjs';

const executable = process.env.QUILLORY_TESTHOST;
let host;
let browser;

before(async () => {
  assert.ok(executable, 'QUILLORY_TESTHOST names the test host executable');
  host = await startHost(executable);
  browser = await startBrowser(host);
});

after(async () => {
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, 'the test host ends cleanly');
});

describe('the test host', () => {
  test('refuses requests without the token and unknown windows', async () => {
    const bare = await fetch(`${host.origin}/w/main/`);
    assert.equal(bare.status, 403);
    assert.equal((await host.request('GET', '/w/stack-menu/')).status, 404);
    assert.equal((await host.request('GET', '/attachment/' + 'A'.repeat(64))).status, 404);
    assert.equal((await host.request('GET', '/theme/basic/preview.png')).status, 404);
  });

  test('serves the entry document with the policy and its hashes', async () => {
    const response = await fetch(`${host.origin}/w/main/`, { headers: { 'X-Test-Token': host.token } });
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-type'), 'text/html');
    const policy = response.headers.get('content-security-policy');
    assert.match(policy, /^default-src 'self'; script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+; /);
    assert.ok(!policy.includes('.localhost'), 'the scheme origins are mapped to the host');
    assert.ok(policy.includes(`img-src 'self' data: blob: ${host.origin};`));
  });
});

describe('the main window', () => {
  let main;

  before(async () => {
    main = await browser.openWindow('main');
  });

  test('renders the page under its policy', async () => {
    const { page, violations } = main;
    await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0, null, { timeout: 20000 });
    // The inline pre-paint script ran, so its hash was admitted.
    assert.ok(await page.evaluate(() => document.body.dataset.theme), 'the pre-paint script stamped the theme');
    assert.deepEqual(violations.filter((v) => v.directive.startsWith('script-src')), []);
    assert.equal(await page.evaluate(() => window.__QUILLORY_SHELL__.label), 'main');
    assert.ok(await page.evaluate(() => Object.isFrozen(window.__QUILLORY_SHELL__)));
  });

  test('its style sheets give a plain colour before each mixed one, for web views that cannot mix', async () => {
    const sheets = await main.page.evaluate(() => Promise.all([...document.querySelectorAll('link[rel="stylesheet"]')]
      .map(async (link) => (await fetch(link.href)).text())));
    assert.ok(sheets.length > 0, 'the page links its style sheet');
    const property = (declaration) => declaration.slice(0, declaration.indexOf(':')).trim();
    const MIX = /color-mix\(/;
    let mixed = 0;
    const bare = [];
    const visit = (text) => {
      for (const { prelude, body } of cssItems(text)) {
        if (body === null) continue;
        if (holdsBlocks(body)) { visit(body); continue; }
        const declarations = splitTopLevel(body, ';');
        declarations.forEach((declaration, i) => {
          if (!MIX.test(declaration)) return;
          mixed++;
          const before = declarations[i - 1];
          if (!before || property(before) !== property(declaration) || MIX.test(before)) bare.push(`${prelude} { ${declaration} }`);
        });
      }
    };
    for (const text of sheets) visit(text);
    assert.ok(mixed > 100, `the sheets mix colours (${mixed} declarations)`);
    assert.deepEqual(bare, [], 'mixed colours without a plain one before them');
  });

  test('a command goes to the back end and back', async () => {
    assert.equal(await main.page.evaluate(() => window.__QUILLORY_SHELL__.invoke('app_version', {})), '0.1.0');
    const refused = await main.page.evaluate(() => window.__QUILLORY_SHELL__.invoke('pop_submit', {}).catch((e) => e));
    assert.equal(refused, 'Command pop_submit not allowed by ACL');
  });

  test('cannot leave its origin or open windows', async () => {
    const { page, violations } = main;
    const origin = host.origin;
    const pagesBefore = browser.context.pages().length;
    const outcome = await page.evaluate(async () => {
      const opened = window.open('http://quillory-outside.invalid/', '_blank');
      const fetched = await fetch('http://quillory-outside.invalid/data').then(() => 'fetched', () => 'refused');
      const frame = document.createElement('iframe');
      frame.id = 'outside-frame';
      frame.src = 'http://quillory-outside.invalid/frame';
      document.body.append(frame);
      const link = document.createElement('a');
      link.id = 'outside-link';
      link.href = 'http://quillory-outside.invalid/link';
      link.target = '_blank';
      document.body.append(link);
      link.click();
      location.href = 'http://quillory-outside.invalid/away';
      await new Promise((r) => setTimeout(r, 300));
      return { opened, fetched };
    });
    assert.equal(outcome.opened, null);
    assert.equal(outcome.fetched, 'refused');
    assert.ok(page.url().startsWith(`${origin}/w/main/`), `still on the page, not ${page.url()}`);
    assert.equal(browser.context.pages().length, pagesBefore, 'no new window');
    // The browser reports violations on its own schedule; a loaded machine can take longer than the pause above.
    const refusedBoth = () => {
      const directives = new Set(violations.map((v) => v.directive));
      return directives.has('connect-src') && directives.has('frame-src');
    };
    // The frame stays until then: removed early, a slow browser never tries to load it.
    await eventually(refusedBoth, 'the policy to refuse the fetch and the frame').catch(() => {});
    await page.evaluate(() => ['outside-frame', 'outside-link'].forEach((id) => document.getElementById(id)?.remove()));
    const directives = new Set(violations.map((v) => v.directive));
    assert.ok(directives.has('connect-src'), 'the policy refused the fetch');
    assert.ok(directives.has('frame-src'), 'the policy refused the frame');
  });

  test('event payloads arrive intact and inert', async () => {
    const { page } = main;
    await page.evaluate(async () => {
      window.__events = [];
      await window.__QUILLORY_SHELL__.listen('data-changed', (p) => window.__events.push(p));
    });
    const payload = {
      area: 'notes',
      text: '</script><script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2">',
      separators: '\u2028 and \u2029',
      quotes: `"double" 'single' \`back\` \\ ");window.__pwned=3;//`,
      lines: 'one\ntwo\r\nthree',
    };
    assert.equal((await host.request('POST', '/control/emit', { event: 'data-changed', payload })).status, 200);
    // Addressed to the other window only: never delivered here.
    await host.request('POST', '/control/emit', { event: 'data-changed', window: 'pop', payload: { area: 'pop' } });
    await host.request('POST', '/control/emit', { event: 'data-changed', window: 'main', payload: { area: 'last' } });
    await page.waitForFunction(() => window.__events.length >= 2, null, { timeout: 10000 });
    const got = await page.evaluate(() => window.__events);
    assert.deepEqual(got, [payload, { area: 'last' }]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  test('round trip figure', async () => {
    const count = 1000;
    console.log(figureLine(await roundTrips(main.page, count), count));
  });
});

describe('the Pop window', () => {
  test('may listen but not create notes', async () => {
    const { page } = await browser.openWindow('pop', 'index.html?w=pop');
    assert.equal(await page.evaluate(() => window.__QUILLORY_SHELL__.label), 'pop');
    const refused = await page.evaluate(() =>
      window.__QUILLORY_SHELL__.invoke('note_create', { stackId: 'x', new: {} }).catch((e) => e));
    assert.equal(refused, 'Command note_create not allowed by ACL');
    const unlisten = await page.evaluate(async () => {
      const stop = await window.__QUILLORY_SHELL__.listen('pop-opened', () => {});
      await stop();
      return 'listened';
    });
    assert.equal(unlisten, 'listened');
    await page.close();
  });
});
