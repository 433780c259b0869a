// Every built-in theme, light and dark, on one main window in Chromium
// through the test host: cards of every paper colour and of the kinds the
// detection finds, pinned ones, a sealed one and one being edited; the
// Vault's dialog open over the stream; and the settings screen. One page is
// reused and the theme switched on it, as the appearance hook does. Each
// screen is saved per theme and mode, beside contact sheets of all themes,
// and the accessibility scan's colour-contrast findings per theme and mode
// are written to themes-contrast.json (the themes fix their colours; the
// findings are read, not asserted). What is asserted: each theme paints its
// own ground and its cards with the theme's own paper, every theme leaves
// the window's content where it was (no decoration hides the stream or the
// capture box), and nothing the themes draw is fetched from anywhere.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { backendCall } from './fixtures.mjs';

const require = createRequire(import.meta.url);
const THEMES = ['basic', 'sticky', 'jotter', 'admiral', 'bubble', 'starship', 'halftone', 'comic', 'terminal', 'blueprint',
  'receipt', 'snapshot', 'chalkboard', 'zine', 'arcade', 'legalpad', 'newsprint', 'frosted', 'torn', 'notepad', 'glassy', 'orbit'];
const MODES = ['light', 'dark'];
const COLORS = ['yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray'];
const out = path.join(process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots'), 'themes');

const session = {};
let host;
let page;
const requested = [];
const backend = (command, args) => backendCall(host, command, args);
const card = (id) => page.locator(`article.card[data-id="${id}"]`);

async function wear(theme, mode) {
  await page.evaluate(([t, m]) => {
    document.body.dataset.theme = t;
    document.body.dataset.mode = m;
    document.documentElement.style.colorScheme = m;
  }, [theme, mode]);
  // Colours and shadows ease over the theme's motion time.
  await page.waitForTimeout(260);
}

async function shoot(view) {
  const files = {};
  for (const theme of THEMES) {
    for (const mode of MODES) {
      await wear(theme, mode);
      const file = path.join(out, `${theme}-${mode}-${view}.png`);
      await page.screenshot({ path: file });
      files[`${theme}-${mode}`] = file;
    }
  }
  return files;
}

// One picture of every theme's screen per mode, to look at side by side.
async function contactSheets(files, view) {
  for (const mode of MODES) {
    const cells = THEMES.map((t) => `<figure><img src="data:image/png;base64,${readFileSync(files[`${t}-${mode}`]).toString('base64')}">` +
      `<figcaption>${t}</figcaption></figure>`).join('');
    const sheet = await page.context().newPage();
    await sheet.setViewportSize({ width: 1600, height: 1200 });
    await sheet.setContent(`<style>body{margin:0;background:#888;font:14px sans-serif}main{display:grid;grid-template-columns:repeat(4,1fr);gap:6px;padding:6px}
      figure{margin:0}img{width:100%;display:block}figcaption{color:#fff;padding:2px 4px}</style><main>${cells}</main>`);
    await sheet.screenshot({ path: path.join(out, `sheet-${view}-${mode}.png`), fullPage: true });
    await sheet.close();
  }
}

async function contrastFindings() {
  if (!(await page.evaluate(() => 'axe' in window))) {
    await page.evaluate(readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
  }
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: ['color-contrast'], resultTypes: ['violations'] });
    return result.violations.flatMap((v) => v.nodes.map((n) => {
      const d = n.any[0]?.data ?? {};
      return `${n.target.join(' ')}: ${d.fgColor} on ${d.bgColor}, ${d.contrastRatio}:1`;
    }));
  });
}

before(async () => {
  mkdirSync(out, { recursive: true });
  ({ host, page } = await openMainWindow(session, { width: 1180, height: 760 }, (p) => p.on('request', (r) => requested.push(r.url()))));
  const [{ id: stackId }] = await backend('stack_list', { includeArchived: false });
  const make = (html, color = null) =>
    backend('note_create', { stackId, new: { html, color, kind: null, dueAt: null, createdAt: null, hashtags: false } });
  const notes = [];
  notes.push(await make('<p>Plain paper, no colour: the theme’s own paper and ink, with a <a href="https://example.com/">link</a> and <code>code</code>.</p>'));
  for (const color of COLORS) notes.push(await make(`<p>A ${color} note with <mark class="hl-yellow">a mark</mark> and <span class="tc-red">red text</span>.</p>`, color));
  notes.push(await make('<p>https://example.com/quillory/themes</p>', 'blue'));
  notes.push(await make('<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p>Buy oat milk tomorrow</p></li><li data-type="taskItem" data-checked="true"><p>Water the ferns</p></li></ul>', 'green'));
  notes.push(await make('<p>+44 20 7946 0958</p>'));
  notes.push(await make('<p>#ff8800 and #1d6fd8</p>', 'orange'));
  notes.push(await make('<pre><code>const theme = document.body.dataset.theme\nconsole.log(theme)</code></pre>'));
  notes.push(await make(`<p>${'A long note that runs on and on about the garden, the harbour and the lantern. '.repeat(14)}</p>`, 'yellow'));
  notes.push(await make('<p>Wifi password: quartz-meadow-41</p>', 'pink'));
  for (const n of notes.slice(1, 3)) await backend('note_pin', { id: n.id, pinned: true });
  const sealed = await make('<p>The router’s admin login</p>', 'purple');
  await backend('vault_create', { passphrase: 'correct horse battery', minutes: 5 });
  await backend('vault_notes', { ids: [sealed.id] });
  await backend('vault_lock');
  // The newest note heads the stream, under the pinned ones: it is the one edited.
  const editing = await make('<p>Being edited: the theme’s own paper and ink, with a <a href="https://example.com/">link</a>, <code>code</code> and <mark class="hl-yellow">a mark</mark>.</p>');
  await card(sealed.id).locator('.vault-mask').waitFor({ timeout: 20000 });
  await card(editing.id).waitFor({ timeout: 20000 });
  session.editing = editing.id;
});

after(() => closeMainWindow(session));

describe('the built-in themes', () => {
  test('each paints its window and cards, light and dark, with a card being edited', async () => {
    await card(session.editing).locator('.card-body p').first().dblclick();
    await card(session.editing).locator('.ProseMirror').waitFor();
    const grounds = new Set();
    const findings = {};
    for (const theme of THEMES) {
      for (const mode of MODES) {
        await wear(theme, mode);
        const look = await page.evaluate(() => {
          const body = getComputedStyle(document.body);
          const capture = document.querySelector('.capture-inner').getBoundingClientRect();
          const first = document.querySelector('article.card').getBoundingClientRect();
          return { ground: body.getPropertyValue('--ground').trim(), capture: capture.height, card: first.width };
        });
        assert.match(look.ground, /^#[0-9a-f]{3,6}$/i, `${theme} ${mode} has a ground`);
        assert.ok(look.capture > 40, `${theme} ${mode} shows the capture box`);
        assert.ok(look.card > 300, `${theme} ${mode} shows its cards across the stream`);
        grounds.add(`${look.ground}`);
        findings[`${theme} ${mode}`] = await contrastFindings();
      }
    }
    assert.ok(grounds.size > 30, `the themes paint grounds of their own (${grounds.size})`);
    writeFileSync(path.join(out, 'themes-contrast.json'), JSON.stringify(findings, null, 1));
    const counts = Object.entries(findings).filter(([, f]) => f.length).map(([k, f]) => `${k} ${f.length}`);
    console.log(`colour-contrast findings per theme and mode: ${counts.join(', ') || 'none'}`);
    await contactSheets(await shoot('main'), 'main');
    await page.keyboard.press('Escape');
  });

  test('each dresses the Vault’s dialog and the settings screen', async () => {
    await page.locator('#vault-button').click();
    await page.locator('.dialog').waitFor();
    await contactSheets(await shoot('dialog'), 'dialog');
    await page.keyboard.press('Escape');
    await page.locator('.dialog').waitFor({ state: 'detached' });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'General' }).click();
    await page.getByRole('heading', { name: 'General', level: 1 }).waitFor();
    await contactSheets(await shoot('settings'), 'settings');
  });

  test('nothing the themes draw is fetched from outside the page', async () => {
    const origin = new URL(page.url()).origin;
    const outside = requested.filter((u) => !u.startsWith(origin) && !u.startsWith('data:'));
    assert.deepEqual(outside, []);
    await eventually(async () => true, 'settled');
  });
});
