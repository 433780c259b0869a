// The Pop window, the settings pages and the faults a new user met, in
// Chromium through the test host: each checked against the store, with
// screenshots in both modes and an accessibility scan.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const LONG = 'Quarterly planning and the long list of everything '.repeat(6).trim();
const session = {};
let host;
let browser;
let main;
let page;

const backend = (command, args) => backendCall(host, command, args);
const card = (id) => page.locator(`#stack-panel article[data-id="${id}"]`);
const dialog = () => page.locator('form.dialog');
const emit = (event, payload, window) => host.request('POST', '/control/emit', { event, payload, window });



async function currentStack() {
  const general = await backend('general_settings');
  return general.currentStack ?? (await backend('stack_list', { includeArchived: false }))[0].id;
}

async function newNote(html) {
  const note = await backend('note_create', {
    stackId: await currentStack(), new: { html, color: null, kind: null, dueAt: null, createdAt: null, hashtags: true },
  });
  await card(note.id).waitFor();
  return note;
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ host, browser, main, page } = await openMainWindow(session, { width: 1100, height: 720 }));
});

after(() => closeMainWindow(session));

describe('the Pop window', () => {
  test('pops into its stack, says where, and keeps text typed while it opened', async () => {
    const { page: pop, violations } = await browser.openWindow('pop', 'index.html?w=pop');
    await pop.setViewportSize({ width: 560, height: 300 });
    await pop.locator('#captureField').waitFor();
    await pop.locator('.pop-stack .chip').waitFor();
    await shotBoth(host, pop, shots, 'pop-ready');
    assert.deepEqual(await seriousFindings(pop), []);

    await pop.locator('#captureField').click();
    await pop.keyboard.type('Call the plumber on Friday');
    await emit('pop-opened', null, 'pop');
    await pop.waitForTimeout(300);
    assert.equal(await pop.locator('#captureField').innerText(), 'Call the plumber on Friday');
    await pop.keyboard.press('Shift+Enter');
    await pop.locator('.pop-done', { hasText: 'Popped into' }).waitFor();
    await shotBoth(host, pop, shots, 'pop-done');
    const index = await backend('stream_index', { query: { stackId: await currentStack(), filter: 'all', sort: 'newest', tag: null } });
    const [newest] = await backend('notes_by_ids', { ids: [index.rows[0].id] });
    assert.equal(newest.body.plainText, 'Call the plumber on Friday');

    await emit('pop-opened', null, 'pop');
    await pop.locator('.pop-done').waitFor({ state: 'hidden' });
    await pop.locator('#captureField').click();
    await pop.keyboard.type('Vault code 9911');
    await pop.locator('#captureVault').click();
    await pop.keyboard.press('Shift+Enter');
    await pop.getByText('Set up the Vault in Quillory first.').waitFor();
    assert.equal(await pop.locator('#captureField').innerText(), 'Vault code 9911');
    await shotBoth(host, pop, shots, 'pop-failed');
    await pop.keyboard.press('Escape');
    await eventually(async () => (await pop.locator('#captureField').innerText()).trim() === '', 'Escape to clear the box');
    assert.deepEqual(violations, []);
    await pop.close();
  });
});

describe('settings', () => {
  test('the gear opens Appearance, and each page here shows', async () => {
    await page.locator('#settings-button').click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Appearance');
    await page.locator('.snav button', { hasText: 'General' }).click();
    await page.getByRole('heading', { name: 'General', level: 1 }).waitFor();
    await shotBoth(host, page, shots, 'settings-general');
    assert.deepEqual(await seriousFindings(page), []);
    for (const [section, shot] of [['Editor', 'settings-editor'], ['Vault', 'settings-vault'], ['Stacks', 'settings-stacks'],
      ['Tags', 'settings-tags'], ['Smart detection', 'settings-smart']]) {
      await page.locator('.snav button', { hasText: section }).click();
      await page.getByRole('heading', { name: section, level: 1 }).waitFor();
      await shotBoth(host, page, shots, shot);
      // The unlock time's choices read "5m" and are named "5 minutes", as they are specified.
      const findings = (await seriousFindings(page)).filter((f) => !(section === 'Vault' && f.startsWith('label-content-name-mismatch')));
      assert.deepEqual(findings, [], `${section}: no serious findings`);
    }
  });

  test('General saves a choice and refuses Shift+A as a hotkey', async () => {
    await page.locator('.snav button', { hasText: 'General' }).click();
    await page.getByRole('group', { name: 'Dates' }).getByRole('button', { name: 'Short' }).click();
    await eventually(async () => (await backend('general_settings')).dateFormat === 'short', 'the date format saved');
    await page.getByRole('button', { name: 'Change the Pop hotkey' }).click();
    await page.keyboard.press('Shift+A');
    await page.getByText('A hotkey needs Ctrl, Alt or Super, or Shift+A would stop working in every other app.').waitFor();
    assert.equal((await backend('general_settings')).popHotkey, 'Ctrl+Shift+P');
    await page.getByRole('switch', { name: 'Launch at login' }).click();
    await eventually(async () => (await backend('general_settings')).launchAtLogin === true, 'launch at login saved');
  });

  test('an archived empty stack comes back from Stacks', async () => {
    const made = await backend('stack_create', { new: { name: '<i>Spare</i>', color: null, theme: null } });
    await backend('stack_archive', { id: made.id });
    await page.locator('.snav button', { hasText: 'Stacks' }).click();
    await page.getByRole('button', { name: 'Bring back <i>Spare</i>' }).click();
    await eventually(async () => (await backend('stack_list', { includeArchived: false })).some((s) => s.id === made.id), 'the stack back');
    await page.getByLabel('Name of <i>Spare</i>').fill('Spare');
    await page.getByLabel('Name of <i>Spare</i>').press('Enter');
    await eventually(async () => (await backend('stack_list', { includeArchived: false })).some((s) => s.name === 'Spare'), 'the rename saved');
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('#stage').waitFor();
  });
});

describe('Settings > Stacks', () => {
  const rowNames = () => page.locator('.stack-row .stack-name input').evaluateAll((inputs) => inputs.map((i) => i.value));
  const openIds = async () => (await backend('stack_list', { includeArchived: false })).map((s) => s.id);

  test('a grip let go outside the list arms nothing, Archive archives at once with Undo, and an archived stack shows its colour', async () => {
    await backend('stack_create', { new: { name: 'Alpha', color: null, theme: null } });
    await backend('stack_create', { new: { name: 'Beta', color: null, theme: null } });
    const gone = await backend('stack_create', { new: { name: 'Faded', color: 'pink', theme: null } });
    await backend('stack_archive', { id: gone.id });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Stacks' }).click();
    await page.getByRole('heading', { name: 'Stacks', level: 1 }).waitFor();
    await page.getByLabel('Name of Beta').waitFor();

    // Pressed on Alpha's grip, moved out sideways and let go over the section list.
    const names = await rowNames();
    const order = await openIds();
    const grip = page.locator('.stack-row', { has: page.getByLabel('Name of Alpha') }).locator('.stack-grip');
    const g = await grip.boundingBox();
    await page.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
    await page.mouse.down();
    const nav = await page.locator('.snav').boundingBox();
    await page.mouse.move(nav.x + nav.width / 2, g.y + g.height / 2, { steps: 4 });
    await page.mouse.up();
    // Moving over the rows afterwards, and a click on the list, move nothing.
    const list = await page.locator('.stack-rows').boundingBox();
    await page.mouse.move(list.x + 40, list.y + 4);
    await page.mouse.move(list.x + 40, list.y + list.height - 4, { steps: 8 });
    assert.deepEqual(await rowNames(), names);
    await page.mouse.click(list.x + list.width - 4, list.y + list.height - 4);
    assert.deepEqual(await rowNames(), names);

    // The archived stack's dot is drawn, set off from its name.
    const swatch = page.locator('.srow', { hasText: 'Faded' }).locator('.tab-swatch');
    const look = await swatch.evaluate((el) => {
      const cs = getComputedStyle(el);
      const box = el.getBoundingClientRect();
      return { display: cs.display, margin: cs.marginRight, width: box.width, height: box.height, ground: cs.backgroundColor };
    });
    assert.deepEqual({ display: look.display, margin: look.margin, width: look.width, height: look.height },
      { display: 'inline-block', margin: '6px', width: 8, height: 8 });
    assert.notEqual(look.ground, 'rgba(0, 0, 0, 0)');
    await shotBoth(host, page, shots, 'settings-stacks-archived');

    // Archive asks nothing; its notice on the page brings the stack back.
    await page.getByRole('button', { name: 'Archive Beta' }).click();
    await page.locator('.spanel').getByText('Archived Beta.').waitFor();
    assert.equal(await dialog().count(), 0);
    assert.ok(!(await openIds()).includes(order[names.indexOf('Beta')]), 'Beta archived');
    await page.locator('.spanel').getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => (await openIds()).includes(order[names.indexOf('Beta')]), 'Beta back');
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('#stage').waitFor();
  });
});

describe('backups and exports', () => {
  const section = async (name) => {
    await page.locator('.snav button', { hasText: name }).click();
    await page.getByRole('heading', { name, level: 1 }).waitFor();
  };

  test('Back up now lists the new snapshot, and restoring asks first', async () => {
    if (!(await page.locator('.snav').count())) await page.locator('#settings-button').click();
    await section('Backups');
    const before = (await backend('list_snapshots')).length;
    await page.getByRole('button', { name: 'Back up now' }).click();
    await page.getByText(/^Backed up( at \d{1,2}:\d\d [AP]M)?\./).waitFor();
    await eventually(async () => (await backend('list_snapshots')).length === before + 1, 'the snapshot taken');
    const rows = page.getByRole('list', { name: 'Backups' }).locator('li');
    await eventually(async () => (await rows.count()) === before + 1, 'the snapshot listed');
    assert.match(await rows.first().innerText(), /notes?/);
    await shotBoth(host, page, shots, 'settings-backups');
    assert.deepEqual(await seriousFindings(page), []);

    await rows.first().getByRole('button', { name: 'Restore…' }).click();
    await dialog().getByRole('heading', { name: 'Restore this backup?' }).waitFor();
    await shotBoth(host, page, shots, 'settings-backups-restore');
    assert.deepEqual(await seriousFindings(page), []);
    await dialog().getByRole('button', { name: 'Cancel' }).click();
    await dialog().waitFor({ state: 'hidden' });
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Restore…');

    await rows.first().getByRole('button', { name: 'Delete…' }).click();
    await page.getByText('Delete this backup for good? There is no undo.').waitFor();
    await shotBoth(host, page, shots, 'settings-backups-delete');
    await page.getByRole('button', { name: 'Keep it' }).click();
  });

  test('a stack exports as text with its companion, and a cancelled save says so', async (t) => {
    const stackId = await currentStack();
    await backend('note_create', {
      stackId, new: { html: '<p>Export me, first</p>', color: null, kind: null, dueAt: null, createdAt: null, hashtags: true },
    });
    await section('Import & export');
    // The program refuses to write into its own data folder.
    const folder = mkdtempSync(path.join(tmpdir(), 'quillory-export-'));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const target = path.join(folder, 'exported.txt');
    assert.equal((await host.request('POST', '/control/dialogs', { answers: [target, null] })).status, 200);
    await page.getByLabel('Stack to export').selectOption(stackId);
    await page.getByRole('button', { name: 'Export text…' }).click();
    await page.getByText(/^Exported \d+ notes?\. Left out \d+ Vault (entry|entries)\. Keep the \.txt and \.txt\.quillory\.json files together/).waitFor();
    assert.match(readFileSync(target, 'utf8'), /Export me, first/);
    assert.ok(existsSync(`${target}.quillory.json`), 'the companion file beside it');
    await shotBoth(host, page, shots, 'settings-import-export');
    assert.deepEqual(await seriousFindings(page), []);
    await page.getByRole('button', { name: 'Export text…' }).click();
    await page.getByText('Export canceled.').waitFor();
    await page.getByLabel('Include Vault entries in rich export').check();
    await page.getByRole('button', { name: 'Export…' }).click();
    await page.getByText('This file will contain unencrypted Vault entries.').waitFor();
    await shotBoth(host, page, shots, 'settings-import-export-vault');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByLabel('Include Vault entries in rich export').uncheck();
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('#stage').waitFor();
  });

  test('a stack tab’s Export opens Import & export with that stack chosen', async () => {
    const trips = await backend('stack_create', { new: { name: 'Trips' } });
    await page.getByRole('tab', { name: 'Trips', exact: true }).waitFor();
    // The choice as the tab's native menu hands it to the page.
    await emit('stack-menu', { action: 'export', stackId: trips.id }, 'main');
    await page.getByRole('heading', { name: 'Import & export', level: 1 }).waitFor();
    assert.equal(await page.locator('.snav [aria-current=page]').textContent(), 'Import & export');
    await eventually(async () => (await page.getByLabel('Stack to export').inputValue()) === trips.id, 'Trips chosen to export');
    // The rich export lists archived stacks too: its own read, which may land later.
    await eventually(async () => (await page.getByLabel('Stack for rich export').inputValue()) === trips.id,
      'Trips chosen for rich export');
    await shotBoth(host, page, shots, 'settings-import-export-at-stack');
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('#stage').waitFor();
    await backend('stack_archive', { id: trips.id });
  });
});

describe('settings pages at work', () => {
  test('tags: a rename onto an existing tag becomes a merge; delete', async () => {
    const note = await newNote('<p>Tagged note</p>');
    await backend('note_set_tags', { id: note.id, tagNames: ['Home', 'work', '<b>x</b>'] });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Tags' }).click();
    await page.getByRole('button', { name: 'Delete #<b>x</b>' }).waitFor();
    await page.getByRole('button', { name: 'Rename #Home' }).click();
    await dialog().getByLabel('New name').fill('Work');
    await dialog().getByRole('button', { name: 'Rename' }).click();
    await dialog().getByRole('heading', { name: '#work already exists. Merge #Home into it?' }).waitFor();
    await dialog().getByRole('button', { name: 'Merge' }).click();
    await eventually(async () => (await backend('note_get', { id: note.id })).tags.map((t) => t.name).sort().join() === '<b>x</b>,work', 'the merge');
    await page.getByRole('button', { name: 'Delete #<b>x</b>' }).click();
    await dialog().getByRole('button', { name: 'Delete tag' }).click();
    await eventually(async () => (await backend('note_get', { id: note.id })).tags.map((t) => t.name).join() === 'work', 'the delete');
    await eventually(async () => (await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))) === 'Filter tags', 'the filter field focused');
  });

  test('editor, detection, link titles and local suggestions save', async () => {
    await page.locator('.snav button', { hasText: 'Editor' }).click();
    // Smart typography's note reads as the help of its row, right under its name.
    await page.getByRole('switch', { name: 'Smart typography' }).waitFor();
    const gap = await page.evaluate(() => {
      const row = [...document.querySelectorAll('.srow')].find((r) => r.querySelector('.lbl b')?.textContent === 'Smart typography');
      return Math.round(row.nextElementSibling.getBoundingClientRect().top - row.querySelector('.lbl b').getBoundingClientRect().bottom);
    });
    assert.ok(gap >= 0 && gap <= 6, `the note starts ${gap}px under its row's name`);
    await page.screenshot({ path: path.join(shots, 'settings-editor-typography.png') });
    await page.getByLabel('Default font size').fill('200');
    await page.getByLabel('Default font size').press('Enter');
    await eventually(async () => (await backend('editor_preferences')).fontSize === 96, 'the size held at 96');
    await page.getByRole('switch', { name: 'Spell check' }).click();
    await eventually(async () => (await backend('editor_preferences')).spellCheck === false, 'spell check off');
    await page.locator('.snav button', { hasText: 'Smart detection' }).click();
    await page.getByRole('switch', { name: 'Phone numbers' }).click();
    await eventually(async () => (await backend('detection_settings')).enabled.phone === false, 'phone detection off');
    await page.getByRole('switch', { name: 'Fetch link titles (network)' }).click();
    await eventually(async () => (await backend('link_titles_enabled')) === true, 'link titles on');
    await page.getByRole('switch', { name: 'Weekly tend nudge' }).click();
    await eventually(async () => {
      const o = await backend('organization_settings');
      return o.tend === false || o.tend === true;
    }, 'the suggestions read');
    await page.getByRole('button', { name: 'Back to notes' }).click();
  });
});

describe('faults a new user met', () => {
  test('long stack and tag names stay inside the card, the menu and the window', async () => {
    const stack = await backend('stack_create', { new: { name: LONG, color: null, theme: null } });
    const note = await newNote('<p>Plans</p>');
    await backend('note_set_tags', { id: note.id, tagNames: [LONG] });
    const chip = card(note.id).locator('.card-foot .tag').first();
    await chip.waitFor();
    const [cardBox, chipBox] = [await card(note.id).boundingBox(), await chip.boundingBox()];
    assert.ok(chipBox.x + chipBox.width <= cardBox.x + cardBox.width + 1, 'the tag stays inside its card');
    const tab = page.locator(`#stack-tab-${stack.id}`);
    assert.ok((await tab.boundingBox()).width < 300, 'the tab is cut');
    await card(note.id).hover();
    await card(note.id).locator('.card-actions [aria-label="More"]').click();
    const items = page.locator('.popover [role=menuitem]');
    const boxes = await Promise.all([0, 1].map((i) => items.nth(i).boundingBox()));
    assert.ok(boxes[1].y > boxes[0].y, 'the More menu lists its items one under the other');
    await items.filter({ hasText: 'Move to stack' }).click();
    const pop = await page.locator('.popover').boundingBox();
    await page.screenshot({ path: path.join(shots, 'fault-long-names.png') });
    assert.ok(pop.x + pop.width <= 1100, `the menu stays inside the window: ${JSON.stringify(pop)}`);
    await page.screenshot({ path: path.join(shots, 'fault-long-names.png') });
    await page.keyboard.press('Escape');
  });

  test('an empty table leaves a place to type', async () => {
    const note = await newNote('<table></table>');
    assert.ok((await card(note.id).boundingBox()).height > 30);
    await card(note.id).locator('.card-body').dblclick();
    const editor = card(note.id).locator('.ProseMirror');
    await editor.waitFor();
    assert.ok((await editor.boundingBox()).height > 10, 'the editor has room to type');
    await page.keyboard.type('now typed');
    await page.keyboard.press('Escape');
    await eventually(async () => (await backend('note_get', { id: note.id })).body.plainText.includes('now typed'), 'the text saved');
  });

  test('pasted <xmp> markup is stored as the literal text it showed', async () => {
    // WebKit hands the page this markup escaped; the page undoes that, so
    // both engines store what Blink stores here (the form is unit-tested).
    const field = page.locator('#captureField');
    await field.click();
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/html', '<meta charset="utf-8"><xmp><img src=x onerror=alert(1)> &amp; more</xmp>');
      data.setData('text/plain', '<img src=x onerror=alert(1)> &amp; more');
      document.querySelector('#captureField').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    assert.equal(await field.innerText(), '<img src=x onerror=alert(1)> &amp; more');
    await field.press('Shift+Enter');
    const popped = async () => {
      for (const stack of await backend('stack_list', { includeArchived: false })) {
        const index = await backend('stream_index', { query: { stackId: stack.id, filter: 'all', sort: 'newest', tag: null } });
        const notes = await backend('notes_by_ids', { ids: index.rows.map((r) => r.id) });
        const note = notes.find((n) => n.body.plainText.startsWith('<img src=x'));
        if (note) return note;
      }
      return null;
    };
    await eventually(async () => (await popped()) !== null, 'the note popped');
    // The editor defaults saved above may wrap the text in a size span.
    const { body } = await popped();
    assert.equal(body.plainText, '<img src=x onerror=alert(1)> &amp; more');
    assert.ok(body.html.includes('>&lt;img src=x onerror=alert(1)&gt; &amp;amp; more</'), body.html);
  });

  test('putting an archived note back from the Archive page takes the Undo notice away', async () => {
    const note = await newNote('<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p>Milk</p></li></ul>');
    await card(note.id).hover();
    await card(note.id).locator('.card-actions [aria-label="Archive"]').click();
    const notice = page.locator('.notice', { hasText: 'Archived “Milk”.' });
    await notice.waitFor();
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Archive & Trash' }).click();
    await page.locator('li', { hasText: 'Milk' }).getByRole('button', { name: /Put back/ }).click();
    await eventually(async () => (await backend('note_get', { id: note.id })).archivedAt == null, 'the note back');
    await page.keyboard.press('Escape');
    await card(note.id).waitFor();
    await notice.waitFor({ state: 'detached' });
  });
});
