// Note cards in Chromium through the test host: every card action, editing
// in place with autosave, drafts, find and replace and a lost race, and
// quick capture, each checked on screen and in the store through the back
// end's own commands. The cards are shown on a test-only page (built from
// web/src/card/test_page) served beside the program's page.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { backendCall, eventually, startBrowser, startHost } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, '../../web');
const executable = process.env.QUILLORY_TESTHOST;
const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
let host;
let browser;
let page;
let pageDir;
let stackId;
let otherStackId;

const backend = (command, args) => backendCall(host, command, args);

const note = (id) => backend('note_get', { id });
const card = (id) => page.locator(`article.card[data-id="${id}"]`);
const notice = () => page.locator('.stage > .notice, .stage > .banner');
const shot = (name) => page.screenshot({ path: path.join(shots, `${name}.png`) });

async function newNote(html, extra = {}) {
  const created = await backend('note_create', {
    stackId, new: { html, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false, ...extra },
  });
  await card(created.id).locator('.card-body').first().waitFor({ timeout: 10000 });
  return created.id;
}

// Opens a card's action in the row: the row shows on hover.
async function action(id, label) {
  await card(id).hover();
  await card(id).locator(`.card-actions [aria-label="${label}"]`).click();
}

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff' };
  return async (route) => {
    const rel = new URL(route.request().url()).pathname.replace(/^\/w\/main\/cards\//, '');
    try {
      const body = readFileSync(path.join(dir, rel || 'index.html'));
      await route.fulfill({ status: 200, body, contentType: types[path.extname(rel || '.html')] ?? 'application/octet-stream' });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  };
}

before(async () => {
  assert.ok(executable, 'QUILLORY_TESTHOST names the test host executable');
  mkdirSync(shots, { recursive: true });
  pageDir = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-cards-'));
  const built = spawnSync(process.execPath, [path.join(web, 'node_modules/vite/bin/vite.js'), 'build',
    '--config', path.join(web, 'src/card/test_page/vite.config.js'), '--outDir', pageDir], { cwd: web, encoding: 'utf8' });
  assert.equal(built.status, 0, `the card page builds: ${built.stderr}`);
  host = await startHost(executable);
  browser = await startBrowser(host);
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.origin });
  await browser.context.route('**/w/main/cards/**', serve(pageDir));
  [{ id: stackId }] = await backend('stack_list', { includeArchived: false });
  otherStackId = (await backend('stack_create', { new: { name: 'Errands' } })).id;
  ({ page } = await browser.openWindow('main', 'cards/index.html'));
  await page.setViewportSize({ width: 900, height: 900 });
  await page.locator('#captureField').waitFor({ timeout: 20000 });
});

after(async () => {
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, 'the test host ends cleanly');
  if (pageDir) rmSync(pageDir, { recursive: true, force: true });
});

describe('card actions', () => {
  test('a card draws its body, kind, tags and foot', async () => {
    const id = await newNote('<h2>Groceries</h2><ul><li><input type="checkbox" checked> <p>Milk</p></li><li><input type="checkbox"> <p>Eggs</p></li></ul><p>call 555-0100 <strong>today</strong></p>');
    await backend('note_set_tags', { id, tagNames: ['home'] });
    await card(id).locator('.tag').waitFor();
    assert.equal(await card(id).locator('h2').textContent(), 'Groceries');
    assert.equal(await card(id).locator('li[data-checked="true"] input').isChecked(), true);
    assert.match(await card(id).getAttribute('aria-label'), /note, /);
    await shot('card-checklist');
  });

  test('a tag’s menu stays 220px wide at most and cuts a long tag name inside it', async () => {
    const name = 'a-rather-long-tag-name-that-goes-on-and-on-for-sixty-characters';
    const id = await newNote('<p>Tagged at length</p>');
    await backend('note_set_tags', { id, tagNames: [name] });
    const chip = card(id).locator('.tag');
    await chip.waitFor();
    await chip.click({ button: 'right' });
    const menu = page.locator('.popover[role=menu]');
    await menu.waitFor();
    const box = await menu.evaluate((el) => {
      const item = el.querySelector('[role=menuitem]');
      const text = item.querySelector('.menu-text') ?? item;
      return { menu: el.getBoundingClientRect().toJSON(), text: text.getBoundingClientRect().toJSON(), cut: text.scrollWidth > text.clientWidth, window: innerWidth };
    });
    assert.ok(box.menu.width <= 220, `the menu is ${box.menu.width}px wide`);
    assert.ok(box.cut, 'the long name is cut');
    assert.ok(box.text.right <= box.menu.right && box.menu.right <= box.window, 'the name stays inside the menu and the menu inside the window');
    await shot('tag-menu-long-name');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
  });

  test('pin, paper colour and tags land in the store and on the card', async () => {
    const id = await newNote('<p>Pin and paint me</p>');
    await action(id, 'Pin');
    await card(id).locator('.card-pin').waitFor();
    assert.equal((await note(id)).pinned, true);

    await action(id, 'Paper color');
    await page.locator('.popover').getByRole('radio', { name: 'Blue' }).click();
    await eventually(async () => (await card(id).getAttribute('class')).includes('color-blue'), 'the blue card');
    assert.equal((await note(id)).color, 'blue');

    await action(id, 'Tag');
    const field = page.getByRole('textbox', { name: 'Add a tag' });
    await field.fill('alpha, Alpha, beta');
    await field.press('Enter');
    await eventually(async () => (await note(id)).tags.length === 2, 'two tags');
    assert.deepEqual((await note(id)).tags.map((t) => t.name).sort(), ['alpha', 'beta']);
    await page.keyboard.press('Escape');
    await card(id).locator('.tag', { hasText: 'beta' }).waitFor();
    await shot('card-pinned-blue-tagged');
  });

  test('a failed action shows the back end’s message and leaves the card as it was', async () => {
    const id = await newNote('<p>Gone behind the card</p>');
    await page.evaluate(() => { window.__cardsHeld = true; });
    await backend('note_trash', { ids: [id] });
    await backend('note_purge', { ids: [id] });
    await action(id, 'Pin');
    const banner = page.locator('.stage > .banner');
    await banner.waitFor();
    assert.match(await banner.textContent(), /^Couldn’t pin this note\. \S.*\.Dismiss$/);
    assert.equal(await card(id).locator('.card-pin').count(), 0);
    await shot('card-action-failed');
    await banner.getByText('Dismiss').click();
    await page.evaluate(() => { window.__cardsHeld = false; });
    await backend('note_create', { stackId, new: { html: '<p>reload</p>', color: null, kind: null, dueAt: null, createdAt: null, hashtags: false } });
    await eventually(async () => (await card(id).count()) === 0, 'the purged card gone');
  });

  test('archive and trash say so with Undo, which brings the note back', async () => {
    const id = await newNote('<p>Archive me</p>');
    await action(id, 'Archive');
    await eventually(async () => (await notice().textContent())?.includes('Archived “Archive me”.'), 'the archive notice');
    await eventually(async () => (await card(id).count()) === 0, 'the card gone');
    assert.ok((await note(id)).archivedAt);
    await notice().getByText('Undo').click();
    await card(id).waitFor();
    assert.equal((await note(id)).archivedAt, null);

    await action(id, 'Trash');
    await eventually(async () => (await notice().textContent())?.includes('Moved “Archive me” to Trash.'), 'the trash notice');
    assert.ok((await note(id)).deletedAt);
    await notice().getByText('Undo').click();
    await card(id).waitFor();
    assert.equal((await note(id)).deletedAt, null);
  });

  test('More moves a note to another stack, and Undo moves it back', async () => {
    const id = await newNote('<p>Move me</p>');
    await action(id, 'More');
    await page.getByRole('menuitem', { name: 'Move to stack…' }).click();
    await page.getByRole('menuitem', { name: 'Errands' }).click();
    await eventually(async () => (await notice().textContent())?.includes('Moved to Errands.'), 'the move notice');
    assert.equal((await note(id)).stackId, otherStackId);
    await notice().getByText('Undo').click();
    await card(id).waitFor();
    assert.equal((await note(id)).stackId, stackId);
  });

  test('More copies a note in a chosen format through the back end', async () => {
    const id = await newNote('<p>Copy <strong>me</strong> as 1_2</p>');
    await action(id, 'More');
    await page.getByRole('menuitem', { name: 'Copy format…' }).click();
    await page.getByRole('menuitem', { name: 'Markdown' }).waitFor();
    await shot('card-more-copy-light');
    await page.evaluate(() => document.body.setAttribute('data-mode', 'dark'));
    await shot('card-more-copy-dark');
    await page.evaluate(() => document.body.setAttribute('data-mode', 'light'));
    await page.getByRole('menuitem', { name: 'Markdown' }).click();
    await eventually(async () => /^Copied\./.test(await notice().textContent()), 'the copy notice');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Copy **me** as 1_2');
  });

  test('a prompt’s foot copies it for an AI under its stack and title, and as rich text in the theme’s colours', async () => {
    const id = await newNote('<p>Summarise <span class="hl-yellow">this</span> thread</p>', { kind: 'prompt' });
    const foot = card(id).locator('.card-foot').getByRole('button', { name: 'Copy…' });
    const menu = page.getByRole('menu', { name: 'Copy format' });
    for (const mode of ['light', 'dark']) {
      await page.evaluate((m) => document.body.setAttribute('data-mode', m), mode);
      await foot.click();
      await menu.waitFor();
      await shot(`card-foot-copy-${mode}`);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
    }
    await page.evaluate(() => document.body.setAttribute('data-mode', 'light'));

    const [{ name }] = await backend('stack_list', { includeArchived: false });
    await foot.click();
    await menu.getByRole('menuitem', { name: 'Copy for AI' }).click();
    await eventually(async () => /^Copied for AI\./.test(await notice().textContent()), 'the AI copy notice');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
      `From my Quillory stack "${name}", the note "Summarise this thread":\n\nSummarise this thread`);

    // The highlight's colour as the shown theme paints it travels with the rich text (the browser
    // writes the copied document's own styles inline, so without them the highlight would be bare).
    const yellow = await card(id).locator('.hl-yellow').evaluate((el) => getComputedStyle(el).backgroundColor);
    await foot.click();
    await menu.getByRole('menuitem', { name: 'Rich text' }).click();
    await menu.waitFor({ state: 'detached' });
    const rich = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      return { types: item.types, html: await (await item.getType('text/html')).text(), plain: await (await item.getType('text/plain')).text() };
    });
    assert.deepEqual(rich.types.sort(), ['text/html', 'text/plain']);
    assert.equal(rich.plain, 'Summarise this thread');
    assert.match(rich.html, new RegExp(`class="hl-yellow" style="[^"]*background-color: ${yellow.replace(/[()]/g, '\\$&')}`));
  });

  test('a simple to-do ticks by its box, not by its text', async () => {
    const id = await newNote('<p>Water the plants</p>', { kind: 'todo' });
    await card(id).locator('label.todo span p').click();
    await page.waitForTimeout(300);
    assert.equal(await card(id).locator('label.todo input').isChecked(), false);
    await card(id).locator('label.todo input').click();
    await eventually(async () => (await note(id)).checkedAt !== null, 'the ticked to-do');
    await card(id).locator('label.todo.is-done').waitFor();
  });

  test('the kind menu sets the kind by hand', async () => {
    const id = await newNote('<p>Just words</p>');
    await action(id, 'More');
    await page.getByRole('menuitem', { name: 'Kind…' }).click();
    await page.getByRole('menuitemradio', { name: 'Code' }).click();
    await eventually(async () => (await note(id)).kind === 'code', 'the code kind');
    await eventually(async () => (await card(id).getAttribute('class')).includes('kind-code'), 'the code card');
  });

  test('detected hints become foot actions, and a phone note copies its number', async () => {
    const mixed = await newNote('<p>mail ann@example.com or call 212-555-0199, colour #fff</p>');
    await card(mixed).getByRole('button', { name: 'Copy #fff' }).waitFor();
    // Where "Copy number" stands depends on the kind the detector chose (a phone note keeps its own button last).
    const labels = await card(mixed).locator('.card-foot .foot-action').allTextContents();
    assert.deepEqual(labels.sort(), ['Copy #fff', 'Copy email', 'Copy number', 'Open mail']);
    await shot('card-foot-actions');
    const id = await newNote('<p>Call 212-555-0199</p>', { kind: 'phone' });
    await card(id).getByRole('button', { name: 'Copy number' }).click();
    await eventually(async () => (await notice().textContent())?.includes('Number copied.'), 'the copy notice');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '212-555-0199');
  });
});

// The colour a token computes to inside the element a locator names.
const tokenColour = (locator, token) => locator.evaluate((el, t) => {
  const probe = document.createElement('span');
  probe.style.color = `var(${t})`;
  el.append(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return colour;
}, token);

describe('card looks', () => {
  test('footer buttons sit at the right end, tags or not; the due date and a link’s domain wear their inks', async () => {
    const tagged = await newNote('<p>https://example.com/plans</p>', { kind: 'link' });
    await backend('note_set_tags', { id: tagged, tagNames: ['travel', 'plans'] });
    await card(tagged).locator('.tag', { hasText: 'plans' }).waitFor();
    const plain = await newNote('<p>https://example.org/notes</p>', { kind: 'link' });
    const hinted = await newNote('<p>mail ann@example.com, colour #fff</p>');
    await backend('note_set_tags', { id: hinted, tagNames: ['home'] });
    await card(hinted).locator('.tag').waitFor();
    for (const id of [tagged, plain, hinted]) {
      const gaps = await card(id).locator('.card-foot').evaluate((foot) => {
        const right = foot.getBoundingClientRect().right;
        const buttons = [...foot.querySelectorAll('.foot-action')].map((b) => b.getBoundingClientRect());
        // From the last button's right edge to the foot's, and between neighbours.
        return [right - buttons.at(-1).right, ...buttons.slice(1).map((b, i) => b.left - buttons[i].right)].map(Math.round);
      });
      assert.equal(gaps[0], 0, `the last button ends at the foot's right end (${id})`);
      for (const gap of gaps.slice(1)) assert.equal(gap, 6, 'the buttons follow one another');
    }
    const domain = card(plain).locator('.lp-domain');
    assert.equal(await domain.evaluate((el) => getComputedStyle(el).color), await tokenColour(card(plain), '--card-ink-3'));

    const due = await newNote('<p>Renew the passport</p>', { kind: 'todo', dueAt: new Date(Date.now() + 3 * 86400000).toISOString() });
    const chip = card(due).locator('.due').first();
    await chip.waitFor();
    assert.equal(await chip.evaluate((el) => getComputedStyle(el).color), await tokenColour(card(due), '--card-warn'));
    // On a paper colour the warning ink moves until it reads on that paper.
    const yellow = await newNote('<p>Renew the lease</p>', { kind: 'todo', color: 'yellow', dueAt: new Date(Date.now() + 3 * 86400000).toISOString() });
    const ratio = await card(yellow).locator('.due').first().evaluate((el) => {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 1;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      const luminance = (colour) => {
        context.clearRect(0, 0, 1, 1);
        context.fillStyle = colour;
        context.fillRect(0, 0, 1, 1);
        const [r, g, b] = [...context.getImageData(0, 0, 1, 1).data].map((v) => v / 255)
          .map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const [fore, back] = [getComputedStyle(el).color, getComputedStyle(el.closest('.card')).backgroundColor].map(luminance);
      return (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05);
    });
    assert.ok(ratio >= 4.5, `the due date reads on yellow paper (${ratio.toFixed(2)}:1)`);
    await shot('card-foot-right');
  });

  test('the editor base: positioned, no ligatures, islands in normal white space, a selected node ringed, selection hidden', async () => {
    const id = await newNote('<p>first</p><hr><ul><li><input type="checkbox"> <p>task</p></li></ul>');
    await card(id).locator('.card-body p').first().dblclick();
    const editor = card(id).locator('.ProseMirror');
    await editor.waitFor();
    const base = await editor.evaluate((el) => {
      const style = getComputedStyle(el);
      const label = el.querySelector('li.task-item > label[contenteditable="false"]');
      return {
        position: style.position, ligatures: style.fontVariantLigatures, whiteSpace: style.whiteSpace,
        island: label && getComputedStyle(label).whiteSpace,
      };
    });
    assert.deepEqual(base, { position: 'relative', ligatures: 'none', whiteSpace: 'break-spaces', island: 'normal' });
    await card(id).locator('.ProseMirror hr').click();
    const rule = card(id).locator('.ProseMirror hr.ProseMirror-selectednode');
    await rule.waitFor();
    const ring = await rule.evaluate((el) => {
      const style = getComputedStyle(el);
      return {
        outline: `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}`, offset: style.outlineOffset,
        caret: getComputedStyle(el.closest('.ProseMirror')).caretColor, hidden: el.closest('.ProseMirror').classList.contains('ProseMirror-hideselection'),
      };
    });
    assert.deepEqual(ring, { outline: `solid 2px ${await tokenColour(editor, '--focus')}`, offset: '2px', caret: 'rgba(0, 0, 0, 0)', hidden: true });
    await shot('card-editor-selected-node');
    await page.keyboard.press('Escape');
    await eventually(async () => (await card(id).locator('.ProseMirror').count()) === 0, 'the edit to end');

    // The capture field's content wears the card body's rules, in the page's inks.
    const field = page.locator('#captureField');
    await field.click();
    await page.keyboard.type('let x = 1');
    await page.keyboard.press('Control+Alt+c');
    const block = field.locator('pre');
    await block.waitFor();
    const code = await block.evaluate((el) => {
      const style = getComputedStyle(el);
      return { border: style.borderTopWidth, padding: style.padding, font: style.fontSize, colour: style.color };
    });
    assert.deepEqual(code, { border: '0px', padding: '10px 12px', font: '12.5px', colour: await tokenColour(page.locator('body'), '--ground') });
    assert.equal(await field.evaluate((el) => getComputedStyle(el).whiteSpace), 'break-spaces');
    await shot('capture-code-block');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    if (await block.count()) await page.keyboard.press('Control+Alt+c');
    await eventually(async () => (await block.count()) === 0, 'the capture box to be plain again');
  });
});

describe('editing in place', () => {
  test('a double click edits, typing saves by itself, Escape leaves', async () => {
    const id = await newNote('<p>Edit me</p>');
    await card(id).locator('.card-body p').dblclick();
    const editor = card(id).locator('.ProseMirror');
    await editor.waitFor();
    await page.keyboard.press('End');
    await page.keyboard.type(' now');
    await eventually(async () => (await note(id)).body.html.includes('Edit me now'), 'the autosave', 5000);
    await shot('card-editing');
    await page.keyboard.press('Escape');
    await eventually(async () => (await card(id).locator('.ProseMirror').count()) === 0, 'the edit to end');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset?.id), id);
    assert.match(await card(id).locator('.card-body').textContent(), /Edit me now/);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), `quillory.draft.note.${id}`), null);
  });

  test('a draft left by an earlier edit is put back and saved', async () => {
    const id = await newNote('<p>Saved text</p>');
    await page.evaluate((k) => localStorage.setItem(k, '<p>Unsaved draft</p>'), `quillory.draft.note.${id}`);
    await card(id).locator('.card-body p').dblclick();
    await card(id).getByText('Put back an edit that wasn’t saved.').waitFor();
    await eventually(async () => (await note(id)).body.html === '<p>Unsaved draft</p>', 'the restored draft saved');
    await page.keyboard.press('Escape');
    await eventually(async () => (await card(id).locator('.ProseMirror').count()) === 0, 'the edit to end');
  });

  test('find and replace changes every match in the stored note', async () => {
    const id = await newNote('<p>cat and Cat and <strong>cat</strong>, a.b axb</p>');
    await card(id).locator('.card-body p').dblclick();
    await card(id).locator('.ProseMirror').waitFor();
    await page.keyboard.press('Control+h');
    const find = card(id).getByRole('textbox', { name: 'Find' });
    await find.fill('cat');
    assert.equal(await card(id).locator('.findcount').textContent(), '1 of 3');
    await card(id).getByRole('textbox', { name: 'Replace with' }).fill('dog');
    await shot('card-find-replace');
    await card(id).getByRole('button', { name: 'Replace all' }).click();
    await find.fill('a.b');
    assert.equal(await card(id).locator('.findcount').textContent(), '1 of 1');
    await find.press('Escape');
    await page.keyboard.press('Escape');
    await eventually(async () => (await note(id)).body.html === '<p>dog and dog and <strong>dog</strong>, a.b axb</p>', 'the replaced text');
  });

  test('in a long note the find bar brings a far match into sight and Ctrl+End types at the very end', async () => {
    const lines = Array.from({ length: 300 }, (_, i) => `<p>Line ${i} ${i === 280 ? 'needle ' : ''}${Array(6).fill('lorem ipsum dolor').join(' ')}</p>`);
    const id = await newNote(lines.join(''));
    await card(id).locator('.card-body p').first().dblclick();
    const editor = card(id).locator('.ProseMirror');
    await editor.waitFor();
    assert.match(await editor.getAttribute('class'), /\bis-long\b/);
    await page.keyboard.press('Control+f');
    await card(id).getByRole('textbox', { name: 'Find' }).fill('needle');
    const match = editor.locator('.ProseMirror-active-search-match');
    await eventually(async () => (await match.count()) === 1 && await match.isVisible(), 'the match');
    await eventually(async () => {
      const box = await match.boundingBox();
      return box && box.height > 0 && box.y >= 0 && box.y + box.height <= 900;
    }, 'the match in sight');
    await page.keyboard.press('Escape');
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' The end.');
    await eventually(async () => (await note(id)).body.html.endsWith('lorem ipsum dolor The end.</p>'), 'the autosave of the end');
    await page.keyboard.press('Escape');
    await eventually(async () => (await card(id).locator('.ProseMirror').count()) === 0, 'the edit to end');
  });

  test('an edit that lost a race becomes the conflict copy, shown to the user', async () => {
    const id = await newNote('<p>Base text</p>');
    await card(id).locator('.card-body p').dblclick();
    await card(id).locator('.ProseMirror').waitFor();
    await backend('note_update', { id, patch: { html: '<p>Changed elsewhere</p>' } });
    await page.keyboard.press('End');
    await page.keyboard.type(' mine');
    await card(id).getByText(/saved as a new note tagged #conflict/).waitFor({ timeout: 5000 });
    assert.equal((await note(id)).body.html, '<p>Changed elsewhere</p>');
    const index = await backend('stream_index', { query: { stackId } });
    const all = await backend('notes_by_ids', { ids: index.rows.map((r) => r.id) });
    const copy = all.find((n) => n.body?.html === '<p>Base text mine</p>');
    assert.ok(copy, 'the conflict copy holds the edit');
    assert.ok(copy.tags.some((t) => t.name === 'conflict'));
    await page.keyboard.press('Escape');
  });
});

describe('quick capture', () => {
  async function pasteInto(items) {
    await page.evaluate(async (list) => {
      const data = new DataTransfer();
      for (const item of list) {
        if (item.file) data.items.add(new File([item.file.text], item.file.name, { type: 'text/plain' }));
        else data.setData(item.type, item.text);
      }
      document.querySelector('#captureField').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, items);
  }
  const count = async () => (await backend('stream_index', { query: { stackId } })).rows.length;

  test('notes parted by two blank lines pop as separate notes', async () => {
    await page.locator('#captureField').click();
    await pasteInto([{ type: 'text/plain', text: 'first quick note\n\n\nsecond quick note' }]);
    const pop = page.getByRole('button', { name: 'Pop 2 notes' });
    await pop.waitFor();
    await shot('quick-capture-offer');
    const before = await count();
    await pop.click();
    await eventually(async () => (await count()) === before + 2, 'two new notes');
    await eventually(() => page.evaluate(() => document.getElementById('captureField').editor.isEmpty), 'the box emptied');
  });

  test('a pasted text file goes into the box and is offered for splitting', async () => {
    await page.locator('#captureField').click();
    await pasteInto([{ file: { name: 'List.TXT', text: 'one\n\n\ntwo\n\n\nthree' } }]);
    await page.getByRole('button', { name: 'Pop 3 notes' }).waitFor();
    assert.match(await page.evaluate(() => document.getElementById('captureField').editor.getText()), /three/);
    await page.getByRole('button', { name: 'Keep as one note' }).click();
    assert.equal(await page.getByRole('button', { name: 'Pop 3 notes' }).count(), 0);
    await pasteInto([{ file: { name: 'more.txt', text: 'a\n\n\nb' } }]);
    await page.getByText('Pop or clear this note before pasting a text file.').waitFor();
    await page.evaluate(() => document.getElementById('captureField').editor.commands.clearContent(true));
  });

  test('the capture draft is kept while typing and removed when the note pops', async () => {
    await page.locator('#captureField').click();
    await page.keyboard.type('draft in the box');
    await eventually(() => page.evaluate(() => localStorage.getItem('quillory.draft.capture')), 'the capture draft');
    await page.keyboard.press('Shift+Enter');
    await eventually(async () => (await page.evaluate(() => localStorage.getItem('quillory.draft.capture'))) === null, 'the draft removed');
  });
});
