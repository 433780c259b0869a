// Pictures and links in Chromium through the test host: a picture pasted or
// dropped into the capture box goes through attachment_add into the store
// and shows through the attachment scheme; the picture chooser answers from
// the host's script; a link opened with Ctrl goes to the shell's opener and
// the window stays on the page; the shell's drag reports reach the page.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall, eventually, startBrowser, startHost } from './harness.mjs';
import { gradientPng } from './png.mjs';

const executable = process.env.QUILLORY_TESTHOST;
const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
let host;
let browser;
let main;

const backend = (command, args) => backendCall(host, command, args);
const field = () => main.page.locator('#captureField');
const capturedHtml = () => main.page.evaluate(() => document.getElementById('captureField').editor.getHTML());
const HASH_IN_HTML = /attachment:\/\/([0-9a-f]{64})/g;

async function clearCapture() {
  await main.page.evaluate(() => document.getElementById('captureField').editor.commands.clearContent(true));
  await field().click();
}

// The captured body's picture hashes, once `count` of them have been inserted.
async function insertedHashes(count) {
  return eventually(async () => {
    const hashes = [...(await capturedHtml()).matchAll(HASH_IN_HTML)].map((m) => m[1]);
    return hashes.length >= count ? hashes : null;
  }, `${count} inserted picture(s)`);
}

// Whether the capture box shows every picture it holds, loaded.
const picturesLoaded = () => main.page.evaluate(() => {
  const imgs = [...document.querySelectorAll('#captureField img')];
  return imgs.length > 0 && imgs.every((img) => img.complete && img.naturalWidth > 0);
});

// Sends the picture as the browser would hand a file over: by paste or by drop.
async function handOver(kind, bytes, name) {
  await main.page.evaluate(async ({ kind: how, data, fileName }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName, { type: 'image/png' }));
    const target = document.querySelector('#captureField .ProseMirror') ?? document.querySelector('#captureField');
    if (how === 'paste') {
      target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    } else {
      const box = target.getBoundingClientRect();
      target.dispatchEvent(new DragEvent('drop', {
        dataTransfer: transfer, bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.top + 10,
      }));
    }
  }, { kind, data: [...bytes], fileName: name });
}

async function storedPicture(hash) {
  const response = await fetch(`${host.origin}/attachment/${hash}`, { headers: { 'X-Test-Token': host.token } });
  return { status: response.status, type: response.headers.get('content-type'), bytes: Buffer.from(await response.arrayBuffer()) };
}

before(async () => {
  assert.ok(executable, 'QUILLORY_TESTHOST names the test host executable');
  mkdirSync(shots, { recursive: true });
  host = await startHost(executable);
  browser = await startBrowser(host);
  main = await browser.openWindow('main');
  await main.page.setViewportSize({ width: 900, height: 640 });
  await field().waitFor({ timeout: 20000 });
  await main.page.locator('.tab.is-active').waitFor({ timeout: 20000 });
});

after(async () => {
  if (main) assert.deepEqual(main.violations, [], 'no content security policy violations');
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, 'the test host ends cleanly');
});

describe('pictures', () => {
  for (const kind of ['paste', 'drop']) {
    test(`a picture given by ${kind} is stored and shown through the attachment scheme`, async () => {
      await clearCapture();
      const bytes = gradientPng(kind === 'paste' ? 240 : 200, 120);
      await handOver(kind, bytes, `${kind}.png`);
      const [hash] = await insertedHashes(1);
      const stored = await storedPicture(hash);
      assert.equal(stored.status, 200);
      assert.equal(stored.type, 'image/png');
      assert.ok(stored.bytes.equals(bytes), 'the store keeps the very bytes');
      await eventually(picturesLoaded, 'the picture drawn from the scheme');
      await main.page.screenshot({ path: path.join(shots, `capture-picture-${kind}.png`) });

      const [stack] = await backend('stack_list', { includeArchived: false });
      const before = (await backend('stream_index', { query: { stackId: stack.id } })).rows.length;
      await main.page.keyboard.press('Shift+Enter');
      await eventually(async () => (await backend('stream_index', { query: { stackId: stack.id } })).rows.length > before,
        'the note popped');
      const index = await backend('stream_index', { query: { stackId: stack.id } });
      const notes = await backend('notes_by_ids', { ids: index.rows.map((r) => r.id) });
      assert.ok(notes.some((n) => (n.body?.html ?? '').includes(`attachment://${hash}`)), 'the note refers to the picture');
    });
  }

  test('a tall picture stays 140px high in the capture box, as in a card', async () => {
    await clearCapture();
    await handOver('paste', gradientPng(120, 480), 'tall.png');
    await insertedHashes(1);
    await eventually(picturesLoaded, 'the tall picture drawn');
    assert.equal(await field().locator('img').evaluate((img) => img.getBoundingClientRect().height), 140);
    await main.page.locator('#capture').screenshot({ path: path.join(shots, 'capture-picture-tall.png') });
    await clearCapture();
  });

  test('the picture chooser adds the file the user picks, and a cancel adds nothing', async () => {
    const file = path.join(host.dataDir, 'chosen.png');
    const bytes = gradientPng(64, 48);
    writeFileSync(file, bytes);
    assert.equal((await host.request('POST', '/control/dialogs', { answers: [file, null] })).status, 200);
    const picked = await backend('attachment_pick_image');
    assert.equal(picked.mime, 'image/png');
    assert.equal(picked.bytes, bytes.length);
    assert.equal(await backend('attachment_pick_image'), null);
    const asked = JSON.parse((await host.request('GET', '/control/dialogs')).text);
    assert.deepEqual(asked.slice(-2).map((d) => [d.window, d.title, d.filterName]),
      [['main', 'Add a picture', 'Pictures'], ['main', 'Add a picture', 'Pictures']]);
  });
});

describe('links', () => {
  const opened = async () => JSON.parse((await host.request('GET', '/control/opened')).text);
  const openedCount = async (n) => eventually(async () => ((await opened()).length >= n ? opened() : null), `${n} opened`);

  test('a link in a note card opens with the opener, and the window stays on the page', async () => {
    const [stack] = await backend('stack_list', { includeArchived: false });
    const created = await backend('note_create', {
      stackId: stack.id,
      new: { html: '<p>see <a href="https://example.com/from-card">the page</a></p>', color: null, kind: null, dueAt: null, createdAt: null, hashtags: false },
    });
    const link = main.page.locator(`article.card[data-id="${created.id}"] a[href]`).first();
    await link.waitFor({ timeout: 10000 });
    const before = main.page.url();
    const pages = browser.context.pages().length;
    await link.click();
    assert.deepEqual(await openedCount(1), [{ window: 'main', url: 'https://example.com/from-card' }]);
    await main.page.waitForTimeout(300);
    assert.equal(main.page.url(), before);
    assert.equal(browser.context.pages().length, pages);
  });

  test('the shell takes a "_blank" or Ctrl click on a web, mail or phone link, and leaves the rest to the page', async () => {
    await main.page.evaluate(() => {
      const add = (id, href, target) => {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        if (target) a.target = target;
        a.textContent = id;
        a.style.cssText = 'position:fixed;left:10px;z-index:99999;display:block;background:#fff';
        a.style.top = `${10 + 24 * document.querySelectorAll('a[id^="probe-"]').length}px`;
        document.body.append(a);
      };
      add('probe-blank', 'https://example.com/blank', '_blank');
      add('probe-ctrl', 'mailto:ann@example.com');
      add('probe-plain', 'https://example.com/plain');
      add('probe-file', 'file:///etc/passwd', '_blank');
    });
    const before = main.page.url();
    const pages = browser.context.pages().length;
    const count = (await opened()).length;
    await main.page.locator('#probe-blank').click();
    await main.page.locator('#probe-ctrl').click({ modifiers: ['Control'] });
    await main.page.locator('#probe-plain').click({ modifiers: ['Alt', 'Control'] });
    await main.page.locator('#probe-file').click();
    const all = await openedCount(count + 2);
    await main.page.waitForTimeout(300);
    assert.deepEqual((await opened()).slice(count).map((o) => o.url), ['https://example.com/blank', 'mailto:ann@example.com']);
    assert.equal(all.length, count + 2);
    assert.equal(main.page.url(), before);
    assert.equal(browser.context.pages().length, pages);
    await main.page.evaluate(() => document.querySelectorAll('a[id^="probe-"]').forEach((a) => a.remove()));
  });

  test('the opener refuses every other kind of address', async () => {
    const count = (await opened()).length;
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'data:text/html,x', 'quillory://x', '/relative',
      `https://example.com/${'a'.repeat(8200)}`, 'https://example.com/\u0007']) {
      const { text } = await host.request('POST', '/w/main/ipc/plugin%3Aopener%7Copen_url', { url });
      assert.equal(JSON.parse(text).ok, false, url);
    }
    assert.equal((await opened()).length, count, 'nothing more was opened');
  });
});

describe('drags from the desktop', () => {
  test('the shell reports a drag of files to the page as its window event', async () => {
    await main.page.evaluate(() => {
      window.__drags = [];
      window.addEventListener('quillory:drag-drop', (e) => window.__drags.push(e.detail));
    });
    for (const type of ['enter', 'over', 'drop']) {
      const body = { type, paths: ['/home/ann/a.txt'], position: type === 'enter' ? null : { x: 5, y: 6 } };
      assert.equal((await host.request('POST', '/control/drag', body)).status, 200);
    }
    const drags = await eventually(async () => {
      const seen = await main.page.evaluate(() => window.__drags);
      return seen.length === 3 ? seen : null;
    }, 'three drag reports');
    assert.deepEqual(drags.map((d) => d.type), ['enter', 'over', 'drop']);
    assert.deepEqual(drags[2], { type: 'drop', paths: ['/home/ann/a.txt'], position: { x: 5, y: 6 } });
  });
});
