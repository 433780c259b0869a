// The main window in Chromium through the test host, driven as a user:
// sample notes on first run, new stacks and switching, a stack of thousands
// of notes scrolled through the windowed list, select mode's bulk actions in
// a stack and in a smart stack, filters and the grid, search over every
// stack, and one note's whole road through its card (pop, edit in place, tag,
// pin, reorder, archive, trash, then restore and purge in the Trash view);
// checked on the screen and in the store, with screenshots and an
// accessibility scan.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall, stackWithNotes } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { seriousFindings as pageFindings } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const BIG = 2000;
const session = {};
let host;
let browser;
let main;
let page;

const backend = (command, args) => backendCall(host, command, args);
const shot = (name) => page.screenshot({ path: path.join(shots, `${name}.png`) });
const tab = (name) => page.getByRole('tab', { name, exact: true });
const activeTab = () => page.locator('.tab.is-active .tab-label').textContent();
const cards = () => page.locator('#stack-panel article[data-id]');

async function stackNamed(name) {
  const stacks = await backend('stack_list', { includeArchived: true });
  return stacks.find((s) => s.name === name);
}

async function indexOf(name, filter = 'all') {
  const stack = await stackNamed(name);
  return backend('stream_index', { query: { stackId: stack.id, filter, sort: 'newest', tag: null } });
}

const note = (id) => backend('note_get', { id });
const card = (id) => page.locator(`#stack-panel article[data-id="${id}"]`);

// A card's action row shows on hover.
async function action(id, label) {
  await card(id).hover();
  await card(id).locator(`.card-actions [aria-label="${label}"]`).click();
}

const seriousFindings = () => pageFindings(page);

// The grid view's gaps between neighbouring columns, in px.
const columnGaps = () => page.evaluate(() => {
  const round = (x) => Math.round(x * 10) / 10;
  const boxes = [...document.querySelectorAll('#stack-panel .stream-item')].map((e) => e.getBoundingClientRect());
  const lefts = [...new Set(boxes.map((b) => round(b.left)))].sort((a, b) => a - b);
  return lefts.slice(1).map((left, i) => round(left - boxes.find((b) => round(b.left) === lefts[i]).right));
});

before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ host, browser, main, page } = await openMainWindow(session, { width: 1100, height: 720 }));
});

after(() => closeMainWindow(session));

describe('the main window', () => {
  test('a first run offers sample notes, and adding them shows six cards', async () => {
    await page.getByText('Nothing here yet.').waitFor();
    await shot('main-empty');
    await page.getByRole('button', { name: 'Add a few sample notes' }).click();
    await eventually(async () => (await cards().count()) === 6, 'six cards');
    const first = await indexOf(await activeTab());
    assert.equal(first.stackCount, 6);
    await page.locator('#stack-panel article[data-id]', { hasText: 'Read later' }).first().waitFor();
    await shot('main-samples');
  });

  test('a new stack from the popover becomes current, and Ctrl+1 goes back', async () => {
    const firstName = await activeTab();
    await page.getByRole('button', { name: 'New stack' }).click();
    const field = page.getByPlaceholder('Work, Recipes, Hardware…');
    await field.press('Enter');
    await page.getByText('Give the stack a name first.').waitFor();
    await field.fill('Work');
    await field.press('Enter');
    await eventually(async () => (await activeTab()) === 'Work', 'the Work tab to be current');
    const work = await stackNamed('Work');
    await eventually(async () => (await backend('general_settings')).currentStack === work.id, 'currentStack stored');
    assert.equal(await page.evaluate(() => document.activeElement?.id), `stack-tab-${work.id}`);
    await page.keyboard.press('Control+1');
    await eventually(async () => (await activeTab()) === firstName, 'the first tab to be current');
    await page.keyboard.press('Control+Tab');
    await eventually(async () => (await activeTab()) === 'Work', 'Ctrl+Tab to open the next stack');
    await page.keyboard.press('Control+5');
    assert.equal(await activeTab(), 'Work');
    await tab(firstName).click();
    await eventually(async () => (await activeTab()) === firstName, 'a click to open the first stack');
  });

  test(`a stack of ${BIG.toLocaleString('en-US')} notes keeps only a window of cards and loads them as it scrolls`, async () => {
    await stackWithNotes(host, 'Big', BIG);
    await tab('Big').click();
    await eventually(async () => (await cards().count()) > 0, 'the first cards');
    const inDom = await cards().count();
    assert.ok(inDom < 60, `${inDom} cards in the page`);
    const index = await indexOf('Big');
    const [newest, oldest] = await backend('notes_by_ids', { ids: [index.rows[0].id, index.rows.at(-1).id] })
      .then((notes) => [index.rows[0].id, index.rows.at(-1).id].map((id) => notes.find((n) => n.id === id)));
    await page.locator(`#stack-panel article[data-id="${newest.id}"]`, { hasText: newest.body.plainText }).waitFor();
    // Scrolled to the end again as each window of cards comes in, until the
    // oldest note is drawn.
    const last = page.locator(`#stack-panel article[data-id="${oldest.id}"]`).filter({ hasText: oldest.body.plainText });
    await eventually(async () => {
      await page.locator('#stack-panel').evaluate((el) => { el.scrollTop = el.scrollHeight; });
      return (await last.count()) > 0;
    }, 'the oldest note at the end of the stream');
    assert.ok((await cards().count()) < 60, 'still only a window of cards at the end');
    assert.match(await page.locator('.statusbar').textContent(), /2,000 notes in Big/);
    await shot('main-big-stack-end');
    // The keyboard walks the cards: k moves up from the last.
    await last.click();
    await page.keyboard.press('k');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-id')), index.rows.at(-2).id);
    await page.keyboard.press('j');
    await page.keyboard.press('j');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-id')), oldest.id, 'j stops at the last note');
  });

  test('the stream keeps its place while Settings cover it and a change arrives', async () => {
    const index = await indexOf('Big');
    const panel = page.locator('#stack-panel');
    // The card at the top of the view and where it stands, with the list's offset.
    const place = () => page.evaluate(() => {
      const el = document.getElementById('stack-panel');
      const top = el.getBoundingClientRect().top;
      const first = [...el.querySelectorAll('article[data-id]')].find((a) => a.getBoundingClientRect().top >= top + 40);
      return first && { scrollTop: Math.round(el.scrollTop), id: first.dataset.id, at: Math.round(first.getBoundingClientRect().top - top) };
    });
    const settled = async () => {
      const a = await place();
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const b = await place();
      return a && b && a.id === b.id && a.at === b.at && a.scrollTop === b.scrollTop && b;
    };
    await panel.evaluate((el) => { el.scrollTop = 6000; });
    const before = await eventually(settled, 'the cards drawn at the place scrolled to');
    assert.ok(before.scrollTop > 5000, `scrolled to ${before.scrollTop}`);

    // Every set of items the list draws while Settings cover it and as it shows
    // again: hidden, the list reads 0 for its offset, and told so it would draw
    // the top of the stream on the way back.
    await page.evaluate(() => {
      const list = document.querySelector('#stack-panel [data-index]').parentElement;
      window.__drawnSets = [];
      window.__drawnWatch = new MutationObserver(() => {
        window.__drawnSets.push([...list.querySelectorAll(':scope > [data-index]')].map((e) => Number(e.dataset.index)));
      });
      window.__drawnWatch.observe(list, { childList: true });
    });
    await page.locator('#settings-button').click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    // A change to a card in the hidden view, which the list takes while hidden.
    await backend('note_set_color', { id: before.id, color: 'teal' });
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('#stage').waitFor();
    await card(before.id).and(page.locator('.color-teal')).waitFor();
    const after = await eventually(settled, 'the stream shown again');
    assert.deepEqual(after, before);
    const tops = await page.evaluate(() => {
      window.__drawnWatch.disconnect();
      return window.__drawnSets.filter((set) => set.some((i) => i > 0 && i < 30));
    });
    assert.deepEqual(tops, [], 'never the top of the stream on the way back');
    await backend('note_set_color', { id: before.id, color: null });
    assert.ok(index.rows.some((r) => r.id === before.id));
  });

  test('the sticky day head never covers a card, and a hovered card shows its time beside its tools', async () => {
    const index = await indexOf('Big');
    const panel = page.locator('#stack-panel');
    await panel.evaluate((el) => { el.scrollTop = 0; });
    const pinned = index.rows.slice(0, 6);
    for (const row of pinned) await backend('note_pin', { id: row.id, pinned: true });
    await page.locator('#stack-panel .dayhead.is-pinned').waitFor();
    // Positions inside the panel: the sticky head, and a card's box.
    const geometry = (id) => page.evaluate((cardId) => {
      const top = document.getElementById('stack-panel').getBoundingClientRect().top;
      const heads = [...document.querySelectorAll('#stack-panel .dayhead')].map((h) => h.getBoundingClientRect())
        .filter((r) => r.top - top <= 1);
      const card = document.querySelector(`#stack-panel article[data-id="${cardId}"]`).getBoundingClientRect();
      return { headBottom: Math.max(...heads.map((r) => r.bottom - top)), cardTop: card.top - top };
    }, id);
    await eventually(async () => (await card(index.rows[0].id).count()) === 1, 'the first pinned card');
    const first = await geometry(index.rows[0].id);
    assert.ok(first.cardTop >= first.headBottom, `the first card (${first.cardTop}) starts below the head (${first.headBottom})`);

    // A pinned card half under the sticky head, reached with k, is scrolled out from under it.
    await card(index.rows[4].id).focus();
    const target = index.rows[3].id;
    await panel.evaluate((el, id) => {
      const c = el.querySelector(`article[data-id="${id}"]`);
      el.scrollTop += c.getBoundingClientRect().top - el.getBoundingClientRect().top - 12;
    }, target);
    await page.keyboard.press('k');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-id')), target);
    await eventually(async () => {
      const g = await geometry(target);
      return g.cardTop >= g.headBottom;
    }, 'the focused card below the sticky head');
    await shot('main-pinned-scrolled');

    // Hovered, the time stays clear of the action buttons.
    await card(target).hover();
    await card(target).locator('.card-actions button').first().waitFor({ state: 'visible' });
    const [time, tools] = await Promise.all([card(target).locator('.card-time'), card(target).locator('.card-actions')]
      .map((l) => l.evaluate((el) => { const r = el.getBoundingClientRect(); return { left: r.left, right: r.right }; })));
    assert.ok(time.right + 16 <= tools.left, `the time (right ${time.right}) ends clear of the tools' fade (left ${tools.left})`);
    await shot('main-hovered-card');
    for (const row of pinned) await backend('note_pin', { id: row.id, pinned: false });
  });

  test('select mode pins, tags and archives several notes, and Undo brings them back', async () => {
    const samples = (await backend('stack_list', { includeArchived: false }))[0];
    await tab(samples.name).click();
    await eventually(async () => (await cards().count()) === 6, 'the sample cards');
    await page.getByRole('button', { name: 'Select', exact: true }).click();
    const picked = ['plumber before Friday', 'Rhino Plumbing', 'Kitchen trim'];
    for (const text of picked) await page.locator('#stack-panel article', { hasText: text }).click();
    const bar = page.locator('.bulkbar');
    assert.equal(await bar.getByRole('status').textContent(), '3 selected');
    await shot('main-select-mode');
    const ids = await Promise.all(picked.map((t) => page.locator('#stack-panel article', { hasText: t }).getAttribute('data-id')));

    // The colour popover opens on the notes' colour: for a mix nothing is
    // checked and the no-colour dot has the focus; for one colour, its dot.
    const colors = (await backend('notes_by_ids', { ids })).map((n) => [n.id, n.color ?? null]);
    await backend('note_set_color', { id: ids[0], color: 'pink' });
    await backend('note_set_color', { id: ids[1], color: 'teal' });
    const colorButton = bar.getByRole('button', { name: 'Color' });
    const dots = page.getByRole('dialog', { name: 'Paper color' }).getByRole('radiogroup', { name: 'Paper color' });
    const focusedDot = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
    const shownIn = async (color, which) => {
      for (const id of which) if ((await page.locator(`#stack-panel article[data-id="${id}"].color-${color}`).count()) !== 1) return false;
      return true;
    };
    await eventually(() => shownIn('teal', [ids[1]]), 'the teal card');
    await colorButton.click();
    await dots.waitFor();
    await eventually(async () => (await focusedDot()) === 'No color', 'the no-colour dot focused');
    assert.equal(await dots.locator('[aria-checked="true"]').count(), 0);
    await dots.getByRole('radio', { name: 'Teal' }).click();
    await eventually(() => shownIn('teal', ids), 'three teal cards');
    await colorButton.click();
    await eventually(async () => (await focusedDot()) === 'Teal', 'the shared colour focused');
    assert.equal(await dots.locator('[aria-checked="true"]').getAttribute('aria-label'), 'Teal');
    await page.keyboard.press('Escape');
    await dots.waitFor({ state: 'detached' });
    for (const [id, color] of colors) await backend('note_set_color', { id, color });

    await bar.getByRole('button', { name: 'Pin' }).click();
    await eventually(async () => (await backend('notes_by_ids', { ids })).every((n) => n.pinned), 'the notes pinned');
    await bar.getByRole('button', { name: 'Unpin' }).waitFor();

    await bar.getByRole('button', { name: 'Tag' }).click();
    await page.getByLabel('Add a tag to every note').fill('errand, Errand, ,home');
    await page.getByLabel('Add a tag to every note').press('Enter');
    await eventually(async () => (await backend('notes_by_ids', { ids }))
      .every((n) => n.tags.map((t) => t.name).sort().join() === 'errand,home'), 'the tags added');

    await bar.getByRole('button', { name: 'Archive' }).click();
    await page.getByText('Archived 3 notes. Still searchable.').waitFor();
    await eventually(async () => (await indexOf(samples.name)).rows.length === 3, 'three notes left in the stream');
    await eventually(async () => (await cards().count()) === 3, 'three cards left');
    await page.locator('#stage').getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => (await indexOf(samples.name)).rows.length === 6, 'the notes back');
    await page.keyboard.press('Escape');
    await bar.waitFor({ state: 'detached' });
  });

  test('in select mode a to-do’s text neither ticks nor selects it, and its head selects it', async () => {
    const samples = (await backend('stack_list', { includeArchived: false }))[0];
    const { id } = await backend('note_create', {
      stackId: samples.id, new: { html: '<p>Water the ferns</p>', color: null, kind: 'todo', dueAt: null, createdAt: null, hashtags: false },
    });
    await card(id).locator('label.todo').waitFor();
    await page.getByRole('button', { name: 'Select', exact: true }).click();
    await card(id).locator('label.todo span').click();
    await card(id).locator('.card-time').click();
    // Had the text's click toggled the selection, the head's would have undone it.
    await page.locator(`#stack-panel article.is-selected[data-id="${id}"]`).waitFor();
    const bar = page.locator('.bulkbar');
    assert.equal(await bar.getByRole('status').textContent(), '1 selected');
    assert.equal(await card(id).locator('label.todo input').isChecked(), false);
    assert.equal((await note(id)).checkedAt, null);
    await page.keyboard.press('Escape');
    await bar.waitFor({ state: 'detached' });
    await backend('note_trash', { ids: [id] });
    await card(id).waitFor({ state: 'detached' });
  });

  test('filter chips and the grid view are remembered for the stack', async () => {
    const samples = (await backend('stack_list', { includeArchived: false }))[0];
    await page.getByRole('button', { name: 'Pinned', exact: true }).click();
    await eventually(async () => (await cards().count()) === 3, 'the three pinned cards');
    await eventually(async () => (await stackNamed(samples.name)).filters?.filter === 'pinned', 'the filter stored');
    await page.locator('#stack-panel').focus();
    await page.keyboard.press('g');
    await eventually(async () => (await page.evaluate(() => document.body.dataset.view)) === 'grid', 'the grid view');
    await eventually(async () => (await stackNamed(samples.name)).view === 'grid', 'the view stored');
    await shot('main-grid-pinned');
    // The theme chooses the room between columns: the base keeps 14px, halftone asks 16px.
    assert.deepEqual(await columnGaps(), [14, 14]);
    const theme = await page.evaluate(() => document.body.dataset.theme);
    await page.evaluate(() => { document.body.dataset.theme = 'halftone'; });
    await eventually(async () => (await columnGaps()).join() === '16,16', 'halftone’s wider columns gap');
    await page.evaluate((t) => { document.body.dataset.theme = t; }, theme);
    await page.getByRole('button', { name: 'Stream view' }).click();
    await page.getByRole('button', { name: 'All', exact: true }).click();
    await eventually(async () => (await cards().count()) === 6, 'all six cards');
  });

  test('search finds notes in every stack and opens a hit in its stack', async () => {
    await tab('Work').click();
    await page.keyboard.press('Control+k');
    const field = page.getByRole('combobox', { name: 'Search' });
    await field.pressSequentially('plumb', { delay: 30 });
    await page.locator('.result').first().waitFor();
    const groups = await page.locator('.rgroup').allTextContents();
    assert.ok(groups.some((g) => / · 2$/.test(g)), groups.join(' | '));
    await shot('main-search');
    // As wide as every overlay: the smaller of 640px and 92% of the window.
    const widths = () => page.locator('.search-dialog').evaluate((el) => [el.getBoundingClientRect().width, Math.min(640, 0.92 * el.parentElement.clientWidth)]);
    assert.deepEqual(await widths(), [640, 640]);
    const size = page.viewportSize();
    await page.setViewportSize({ width: 600, height: size.height });
    try {
      await eventually(async () => { const [width, wanted] = await widths(); return wanted < 640 && Math.abs(width - wanted) < 0.5; }, 'the search overlay 92% of a narrow window');
    } finally {
      await page.setViewportSize(size);
    }
    await field.press('ArrowDown');
    await field.press('Enter');
    await page.locator('.search-dialog').waitFor({ state: 'detached' });
    const samples = (await backend('stack_list', { includeArchived: false }))[0];
    await eventually(async () => (await activeTab()) === samples.name, 'the hit’s stack to open');
    await eventually(() => page.evaluate(() => document.activeElement?.matches('article[data-id]')), 'the note focused');

    await page.keyboard.press('Control+k');
    await field.fill('zzqx & <b>');
    await page.getByText('No notes match “zzqx & <b>”.').waitFor();
    await field.press('Control+Enter');
    await page.locator('.search-dialog').waitFor({ state: 'detached' });
    const index = await indexOf(samples.name);
    const [newest] = await backend('notes_by_ids', { ids: [index.rows[3].id] });
    const popped = (await backend('notes_by_ids', { ids: index.rows.map((r) => r.id) })).find((n) => n.body.plainText.startsWith('zzqx'));
    assert.ok(popped, `popped note among ${index.rows.length}; ${newest?.body.plainText}`);
    assert.equal(popped.body.html, '<p>zzqx &amp; &lt;b&gt;</p>');
  });

  test('one note’s road through its card: pop, edit, tag, pin, reorder, archive, trash, restore, purge', async () => {
    const samples = (await backend('stack_list', { includeArchived: false }))[0];
    await tab(samples.name).click();
    await eventually(async () => (await activeTab()) === samples.name, 'the sample stack');
    const manual = async () => (await backend('stream_index', { query: { stackId: samples.id, filter: 'all', sort: 'manual', tag: null } })).rows.map((r) => r.id);

    await page.locator('#captureField').click();
    await page.keyboard.type('Road note');
    await page.keyboard.press('Shift+Enter');
    const id = await eventually(async () => {
      const ids = (await indexOf(samples.name)).rows.map((r) => r.id);
      return (await backend('notes_by_ids', { ids })).find((n) => n.body.plainText === 'Road note')?.id;
    }, 'the popped note');
    await card(id).locator('.card-body').waitFor();

    await card(id).locator('.card-body p').dblclick();
    await card(id).locator('.ProseMirror').waitFor();
    await page.keyboard.press('End');
    await page.keyboard.type(' edited');
    await eventually(async () => (await note(id)).body.plainText === 'Road note edited', 'the autosave');
    await page.keyboard.press('Escape');
    await eventually(async () => (await card(id).locator('.ProseMirror').count()) === 0, 'the edit to end');

    await action(id, 'Tag');
    await page.getByRole('textbox', { name: 'Add a tag' }).fill('road');
    await page.getByRole('textbox', { name: 'Add a tag' }).press('Enter');
    await eventually(async () => (await note(id)).tags.map((t) => t.name).join() === 'road', 'the tag stored');
    await page.keyboard.press('Escape');
    await card(id).locator('.tag', { hasText: 'road' }).waitFor();

    // The tag's own menu renames the tag; the card has the focus afterwards.
    await card(id).locator('.tag', { hasText: 'road' }).focus();
    await page.keyboard.press('Shift+F10');
    await page.getByRole('menuitem', { name: 'Rename…' }).click();
    const renaming = page.locator('form.dialog', { hasText: 'Rename #road' });
    await renaming.getByRole('textbox', { name: 'New name' }).fill('route');
    await page.keyboard.press('Enter');
    await renaming.waitFor({ state: 'detached' });
    await card(id).locator('.tag', { hasText: 'route' }).waitFor();
    await eventually(async () => (await note(id)).tags.map((t) => t.name).join() === 'route', 'the tag renamed');
    await eventually(async () => page.evaluate((cardId) => document.activeElement?.closest('article')?.dataset.id === cardId
      && document.activeElement.matches('article'), id), 'the card focused');

    await action(id, 'Pin');
    await card(id).locator('.card-pin').waitFor();
    assert.equal((await note(id)).pinned, true);
    await card(id).blur();
    await page.locator('#stack-panel').evaluate((el) => { el.scrollTop = 0; });
    await shot('main-with-notes');

    await page.getByRole('button', { name: /^Sort: / }).click();
    await page.getByRole('menuitemradio', { name: 'Manual order' }).click();
    const before = await manual();
    await page.locator(`[data-reorder-id="${id}"] button[aria-label="Reorder note"]`).press('Alt+ArrowDown');
    await page.getByText('Note order saved.').waitFor();
    assert.equal((await manual()).indexOf(id), before.indexOf(id) + 1, 'one place down in the stored order');
    await page.getByRole('button', { name: 'Sort: Manual order' }).click();
    await page.getByRole('menuitemradio', { name: 'Newest first' }).click();

    const leaving = [['Archive', 'Archived “Road note edited”.', 'archivedAt'], ['Trash', 'Moved “Road note edited” to Trash.', 'deletedAt']];
    for (const [label, said, field] of leaving) {
      await action(id, label);
      await page.getByText(said).waitFor();
      await eventually(async () => (await card(id).count()) === 0, `the card gone after ${label}`);
      assert.ok((await note(id))[field], `${field} stored`);
      await page.locator('#stage').getByRole('button', { name: 'Undo', exact: true }).click();
      await card(id).waitFor();
      assert.equal((await note(id))[field], null, `Undo of ${label} stored`);
    }

    // The Trash view, opened from the notice: Put back restores the note to its stack.
    const trashed = page.getByRole('list', { name: 'Trashed notes' }).getByRole('listitem').filter({ hasText: 'Road note edited' });
    await action(id, 'Trash');
    await page.getByRole('button', { name: 'Open Trash' }).click();
    await trashed.waitFor();
    assert.match(await trashed.textContent(), new RegExp(`${samples.name} · trashed `));
    await shot('main-trash');
    assert.deepEqual(await seriousFindings(), [], 'the Trash view passes the accessibility scan');
    await trashed.getByRole('button', { name: 'Put back' }).click();
    await trashed.waitFor({ state: 'detached' });
    assert.equal((await note(id)).deletedAt, null, 'put back from the Trash');
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await card(id).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'settings-button');

    // Delete now… asks, and Delete for good purges it from the store.
    await action(id, 'Trash');
    await page.getByRole('button', { name: 'Open Trash' }).click();
    await trashed.getByRole('button', { name: 'Delete now…' }).click();
    await trashed.getByRole('button', { name: 'Delete for good' }).click();
    await trashed.waitFor({ state: 'detached' });
    await assert.rejects(note(id), /note_get failed/);
    await page.keyboard.press('Escape');
    await page.locator('#stage').waitFor();
    assert.equal(await card(id).count(), 0);
  });

  test('archiving the only other stack from its tab asks first, and Undo brings it back', async () => {
    await tab('Work').click({ button: 'middle' });
    const ask = page.getByRole('dialog', { name: 'Archive Work?' });
    await ask.getByRole('button', { name: 'Archive', exact: true }).click();
    const said = page.locator('.notice', { hasText: 'Archived Work.' });
    await said.waitFor();
    await eventually(async () => (await stackNamed('Work')).archivedAt !== null, 'Work archived');
    await said.getByRole('button', { name: 'Undo' }).click();
    await tab('Work').waitFor();
    assert.equal((await stackNamed('Work')).archivedAt, null);
  });

  test('select mode in a smart stack acts on notes of two stacks, and Undo of a move sends each home', async () => {
    const samples = (await backend('stack_list', { includeArchived: false }))[0];
    const [work, big] = [await stackNamed('Work'), await stackNamed('Big')];
    const homes = {};
    for (const [stack, text] of [[samples, 'Gathered one'], [samples, 'Gathered two'], [work, 'Gathered three'], [work, 'Gathered four']]) {
      const made = await backend('note_create', {
        stackId: stack.id, new: { html: `<p>${text}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false },
      });
      await backend('note_set_tags', { id: made.id, tagNames: ['gathered'] });
      homes[made.id] = stack.id;
    }
    const ids = Object.keys(homes);
    const held = () => backend('notes_by_ids', { ids });
    const shownWith = (selector) => page.locator(`#stack-panel article${selector}`).count();
    await backend('smart_stack_save', {
      id: null, input: { name: 'Gathered', filter: 'all', period: 'anytime', sort: 'newest', view: 'stream', tag: 'gathered' },
    });
    await tab('Gathered').click();
    await eventually(async () => (await cards().count()) === 4, 'the four gathered cards');
    await page.getByRole('button', { name: 'Select', exact: true }).click();
    for (const id of ids) await card(id).click();
    const bar = page.locator('.bulkbar');
    assert.equal(await bar.getByRole('status').textContent(), '4 selected');

    await bar.getByRole('button', { name: 'Pin' }).click();
    await eventually(async () => (await shownWith('.is-pinned')) === 4, 'four pinned cards');
    assert.ok((await held()).every((n) => n.pinned), 'pinned in the store');

    await bar.getByRole('button', { name: 'Color' }).click();
    await page.getByRole('dialog', { name: 'Paper color' }).getByRole('radio', { name: 'Teal' }).click();
    await eventually(async () => (await shownWith('.color-teal')) === 4, 'four teal cards');
    assert.ok((await held()).every((n) => n.color === 'teal'), 'teal in the store');

    await bar.getByRole('button', { name: 'Tag' }).click();
    await page.getByLabel('Add a tag to every note').fill('both');
    await page.getByLabel('Add a tag to every note').press('Enter');
    await eventually(async () => (await page.locator('#stack-panel article .tag', { hasText: 'both' }).count()) === 4, 'the tag on four cards');
    assert.ok((await held()).every((n) => n.tags.some((t) => t.name === 'both')), 'tagged in the store');

    await bar.getByRole('button', { name: 'Move to stack' }).click();
    await page.getByRole('menuitem', { name: 'Big', exact: true }).click();
    await page.getByText('Moved 4 notes to Big.').waitFor();
    assert.ok((await held()).every((n) => n.stackId === big.id), 'all moved to Big');
    await page.locator('#stage').getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => (await held()).every((n) => n.stackId === homes[n.id]), 'each note back in its own stack');
    await page.keyboard.press('Escape');
    await bar.waitFor({ state: 'detached' });

    // Each stack's own stream shows its two notes again.
    for (const stack of [work, samples]) {
      await tab(stack.name).click();
      for (const id of ids.filter((i) => homes[i] === stack.id)) await card(id).waitFor();
    }
  });

  test('the main window has no serious accessibility findings', async () => {
    assert.deepEqual(await seriousFindings(), []);
  });

  test('a tab held in a drag takes the place under the pointer as the strip scrolls beneath it', async () => {
    const names = Array.from({ length: 14 }, (_, i) => `Shelf ${i + 1}`);
    const made = [];
    for (const name of names) made.push(await backend('stack_create', { new: { name, color: null, theme: null } }));
    await tab(names.at(-1)).waitFor({ state: 'attached' });
    const strip = page.locator('.tab-strip');
    await eventually(() => strip.evaluate((el) => el.scrollWidth > el.clientWidth * 1.5), 'the strip to overflow');
    const shown = () => page.locator('.tab-strip [role=tab] .tab-label').allInnerTexts();
    const stored = (await backend('stack_list', { includeArchived: false })).map((s) => s.id);
    const held = await tab(names[0]).boundingBox();
    const y = held.y + held.height / 2;
    await page.mouse.move(held.x + held.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(held.x + held.width / 2 + 20, y, { steps: 4 });
    await page.locator('.tab-strip.cursor-grabbing').waitFor();
    const before = (await shown()).indexOf(names[0]);
    // The pointer stays; the wheel scrolls the strip under it.
    await page.mouse.wheel(0, 600);
    await eventually(async () => (await shown()).indexOf(names[0]) > before + 2, 'the held tab to move with the scroll');
    await shot('main-tab-drag-scrolled');
    await page.keyboard.press('Escape');
    await page.mouse.up();
    await page.locator('.tab-strip.cursor-grabbing').waitFor({ state: 'detached' });
    assert.deepEqual((await backend('stack_list', { includeArchived: false })).map((s) => s.id), stored, 'no order sent');
    for (const stack of made) await backend('stack_archive', { id: stack.id });
    await tab(names.at(-1)).waitFor({ state: 'detached' });
  });

  test('the open tab is 34px high and sinks 1px into the page; the bar’s key caps keep their padding', async () => {
    const open = await page.locator('.tab.is-active').evaluate((el) => {
      const style = getComputedStyle(el);
      return { height: style.height, marginBottom: style.marginBottom };
    });
    assert.deepEqual(open, { height: '34px', marginBottom: '-1px' });
    const caps = page.locator('.statusbar kbd');
    await caps.first().waitFor();
    const paddings = await caps.evaluateAll((els) => [...new Set(els.map((el) => getComputedStyle(el).padding))]);
    assert.deepEqual(paddings, ['1px 4px']);
  });

  test('a crowded strip shares its width equally: short names stay whole while a longer one gives way', async () => {
    const long = 'A stack with a longer name';
    const made = [];
    for (const name of ['Lane A', 'Lane B', long]) made.push(await backend('stack_create', { new: { name, color: null, theme: null } }));
    await tab(long).waitFor();
    const size = page.viewportSize();
    // The window is sized so the tabs need a little more than the strip can
    // have: less than the longer tab's excess over the widest short one, so
    // an equal share leaves every short tab whole, while shrinking in
    // proportion to content would cut them all.
    const fit = await page.locator('.tab-strip').evaluate((strip, longName) => {
      const area = strip.closest('.tabs');
      const last = [...area.children].filter((el) => getComputedStyle(el).position !== 'absolute').at(-1);
      const spare = area.getBoundingClientRect().right - parseFloat(getComputedStyle(area).paddingRight) - last.getBoundingClientRect().right;
      const tabs = [...strip.querySelectorAll('.tab')].map((t) => {
        const copy = t.cloneNode(true);
        copy.removeAttribute('id');
        copy.style.cssText = 'position:absolute;visibility:hidden;width:max-content;flex:none';
        strip.append(copy);
        const width = Math.min(copy.getBoundingClientRect().width, parseFloat(getComputedStyle(t).maxWidth) || Infinity);
        copy.remove();
        return { name: t.getAttribute('title'), width };
      });
      const style = getComputedStyle(strip);
      const needed = tabs.reduce((sum, t) => sum + t.width, 0) + (parseFloat(style.columnGap) || 0) * (tabs.length - 1)
        + parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
      const longWidth = tabs.find((t) => t.name === longName).width;
      const widestShort = Math.max(...tabs.filter((t) => t.name !== longName).map((t) => t.width));
      return { over: needed - (strip.clientWidth + spare), short: Math.floor((longWidth - widestShort) / 2) };
    }, long);
    assert.ok(fit.short >= 8, `the longer tab stands out (${fit.short}px)`);
    await page.setViewportSize({ width: Math.round(size.width + fit.over - fit.short), height: size.height });
    await eventually(() => page.locator('.tab-strip').evaluate((el) => el.scrollWidth <= el.clientWidth + 1), 'the tabs to fit the strip');
    const cut = (name) => tab(name).locator('.tab-label').evaluate((el) => el.scrollWidth > el.clientWidth + 0.5);
    assert.deepEqual([await cut('Lane A'), await cut('Lane B'), await cut(long)], [false, false, true]);
    await shot('main-tabs-crowded');
    await page.setViewportSize(size);
    for (const stack of made) await backend('stack_archive', { id: stack.id });
    await tab(long).waitFor({ state: 'detached' });
  });

  test('a drag that moves nothing swallows only its own click: the next click on a tab opens it', async () => {
    const names = ['Lane 1', 'Lane 2', 'Lane 3'];
    const made = [];
    for (const name of names) made.push(await backend('stack_create', { new: { name, color: null, theme: null } }));
    await tab('Lane 3').waitFor();
    const stored = (await backend('stack_list', { includeArchived: false })).map((s) => s.id);
    await tab('Lane 1').click();
    await eventually(async () => (await activeTab()) === 'Lane 1', 'Lane 1 to open');
    // Each drag goes past the 5px threshold and ends where the order stays:
    // short of the neighbour's middle, past the end of the strip from the
    // last tab, and below the strip.
    const cases = [
      { held: 'Lane 2', dx: 12, dy: 0, next: 'Lane 3' },
      { held: 'Lane 3', dx: 400, dy: 0, next: 'Lane 1' },
      { held: 'Lane 2', dx: 12, dy: 120, next: 'Lane 3' },
    ];
    for (const { held, dx, dy, next } of cases) {
      const was = await activeTab();
      const box = await tab(held).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      // Sideways first, which starts the drag; then wherever the case goes.
      await page.mouse.move(x + 12, y, { steps: 4 });
      await page.locator('.tab-strip.cursor-grabbing').waitFor();
      await page.mouse.move(x + dx, y + dy, { steps: 4 });
      await page.mouse.up();
      await page.locator('.tab-strip.cursor-grabbing').waitFor({ state: 'detached' });
      assert.equal(await activeTab(), was, `the drag of ${held} opens nothing`);
      await tab(next).click();
      await eventually(async () => (await activeTab()) === next, `one click to open ${next} after dragging ${held} by ${dx},${dy}`);
    }
    assert.deepEqual((await backend('stack_list', { includeArchived: false })).map((s) => s.id), stored, 'no order sent');
    for (const stack of made) await backend('stack_archive', { id: stack.id });
    await tab('Lane 3').waitFor({ state: 'detached' });
  });
});
