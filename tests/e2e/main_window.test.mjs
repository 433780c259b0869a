// The main window in Chromium through the test host, driven as a user:
// sample notes on first run, new stacks and switching, a stack of thousands
// of notes scrolled through the windowed list, select mode's bulk actions,
// filters and the grid, search over every stack; checked on the screen and
// in the store, with screenshots and an accessibility scan.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall, stackWithNotes } from './fixtures.mjs';
import { startBrowser, startHost } from './harness.mjs';

const require = createRequire(import.meta.url);
const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const BIG = 2000;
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

async function eventually(check, what, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  host = await startHost(process.env.QUILLORY_TESTHOST);
  browser = await startBrowser(host);
  main = await browser.openWindow('main');
  page = main.page;
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.locator('.tab.is-active').waitFor({ timeout: 20000 });
});

after(async () => {
  if (main) assert.deepEqual(main.violations, [], 'no content security policy violations');
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, 'the test host ends cleanly');
});

describe('the main window', () => {
  test('a first run offers sample notes, and adding them shows six cards', async () => {
    await page.getByText('Nothing here yet.').waitFor();
    await shot('main-empty');
    await page.getByRole('button', { name: 'Add a few sample notes' }).click();
    await eventually(async () => (await cards().count()) === 6, 'six cards');
    const first = await indexOf(await activeTab());
    assert.equal(first.stackCount, 6);
    await page.locator('#stack-panel article[data-id] .card-title').first().filter({ hasText: 'Read later' }).waitFor();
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
    for (let i = 0; i < 5; i++) {
      await page.locator('#stack-panel').evaluate((el) => { el.scrollTop = el.scrollHeight; });
      await page.waitForTimeout(150);
    }
    const last = page.locator(`#stack-panel article[data-id="${oldest.id}"]`);
    await last.filter({ hasText: oldest.body.plainText }).waitFor({ timeout: 10000 });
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
    assert.equal(await cards().count(), 3);
    await page.getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => (await indexOf(samples.name)).rows.length === 6, 'the notes back');
    await page.keyboard.press('Escape');
    await bar.waitFor({ state: 'detached' });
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

  test('archiving the only other stack from its tab asks first, and Undo brings it back', async () => {
    await tab('Work').click({ button: 'middle' });
    await page.getByRole('dialog', { name: 'Archive Work?' }).waitFor();
    await page.getByRole('button', { name: 'Archive', exact: true }).click();
    await page.getByText('Archived Work.').waitFor();
    await eventually(async () => (await stackNamed('Work')).archivedAt !== null, 'Work archived');
    await page.getByRole('button', { name: 'Undo' }).click();
    await tab('Work').waitFor();
    assert.equal((await stackNamed('Work')).archivedAt, null);
  });

  test('the main window has no serious accessibility findings', async () => {
    const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    await page.evaluate(axeSource);
    const findings = await page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(findings, []);
  });
});
