// The import screen in Chromium through the test host: files the test writes
// in each encoding, the review's keys, secrets and the Vault, a paragraph too
// long, files that cannot be read, leaving, answers kept across a closed
// window, and a file imported before (a 10 MB file has a file of its own, so
// that it runs beside these). Each checked on screen and in the store, with
// screenshots in both modes and an accessibility scan.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, symlinkSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { importScreen, paragraphs, PASSPHRASE, SHOTS as shots, textFiles } from './import_files.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const session = {};
let host;
let browser;
let page;
const files = textFiles('quillory-import-');
const { file, write } = files;

const backend = (command, args) => backendCall(host, command, args);
const drag = (type, paths) => host.request('POST', '/control/drag', { type, paths, position: null });
const drop = (...names) => files.drop(host, ...names);
const screen = () => page.locator('section.import');
const cards = () => page.locator('.import-list article.chunk');
// The window's page changes when a test opens the window again.
const cardAt = (i) => importScreen(page).cardAt(i);
const primary = () => importScreen(page).primary();
const checked = () => importScreen(page).checked();

async function stackNamed(name) {
  const stacks = await backend('stack_list', { includeArchived: true });
  return stacks.find((s) => s.name === name) ?? null;
}

async function notesOf(name) {
  const stack = await stackNamed(name);
  if (!stack) return [];
  const index = await backend('stream_index', { query: { stackId: stack.id, filter: 'all', sort: 'oldest', tag: null } });
  const notes = await backend('notes_by_ids', { ids: index.rows.map((r) => r.id) });
  return notes;
}

async function importAndReport() {
  await primary().click();
  await page.locator('.report-lines').waitFor({ timeout: 60000 });
}

async function leaveReport() {
  await page.locator('.import-foot .btn-primary', { hasText: 'Done' }).click();
  await screen().waitFor({ state: 'detached' });
}

const utf16be = (text) => {
  const le = Buffer.from(text, 'utf16le');
  for (let i = 0; i < le.length; i += 2) [le[i], le[i + 1]] = [le[i + 1], le[i]];
  return le;
};

before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ host, browser, page } = await openMainWindow(session, { width: 1100, height: 720 }));
});

after(async () => {
  await closeMainWindow(session);
  files.remove();
});

describe('the import screen', () => {
  test('shows the drop zone, reads each encoding and imports each file into its new stack', async () => {
    write('utf8.txt', paragraphs('Plain one', 'Plain two'));
    write('bom.txt', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(paragraphs('Café au lait', 'Bom two'))]));
    write('le.txt', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(paragraphs('Ünïcode little', 'Le two'), 'utf16le')]));
    write('be.txt', Buffer.concat([Buffer.from([0xfe, 0xff]), utf16be(paragraphs('Grüße big', 'Be two'))]));
    write('w1252.txt', Buffer.from(paragraphs('Crème brûlée', 'Naïve two'), 'latin1'));

    await drag('enter', [file('utf8.txt'), file('w1252.txt')]);
    await page.locator('.dropzone', { hasText: 'Drop to import 2 text files' }).waitFor();
    await shotBoth(host, page, shots, 'import-dropzone');
    await drag('leave', []);
    await page.locator('.dropzone').waitFor({ state: 'detached' });

    await drop('utf8.txt', 'bom.txt', 'le.txt', 'be.txt', 'w1252.txt');
    await page.locator('.import-rail button').nth(4).waitFor();
    await checked();
    assert.match(await page.locator('.import-head .lead').innerText(), /^5 files, 10 paragraphs\./);
    const leads = {
      'utf8.txt': 'UTF-8 ·', 'bom.txt': 'UTF-8 with BOM', 'le.txt': 'UTF-16 LE', 'be.txt': 'UTF-16 BE', 'w1252.txt': 'Windows-1252',
    };
    const firsts = { 'utf8.txt': 'Plain one', 'bom.txt': 'Café au lait', 'le.txt': 'Ünïcode little', 'be.txt': 'Grüße big', 'w1252.txt': 'Crème brûlée' };
    for (const [name, label] of Object.entries(leads)) {
      await page.locator('.import-rail button', { hasText: name }).click();
      await page.locator('#import-file-title', { hasText: name }).waitFor();
      assert.ok((await page.locator('.import-panel .lead').first().innerText()).includes(label), name);
      assert.equal((await cardAt(0).locator('.card-body').innerText()).trim(), firsts[name]);
    }
    assert.ok((await page.locator('.import-panel .lead').nth(1).innerText()).includes('Windows-1252 is an older Windows encoding'));
    await shotBoth(host, page, shots, 'import-preview-rail');
    assert.deepEqual(await seriousFindings(page), []);

    await importAndReport();
    assert.equal(await page.locator('#import-file-title').innerText(), 'Imported 5 files');
    assert.match(await page.locator('.report-lines li').first().innerText(), /^10 new notes, 0 updated, 0 unchanged\.$/);
    await shotBoth(host, page, shots, 'import-report');
    assert.deepEqual(await seriousFindings(page), []);
    for (const [name, text] of Object.entries(firsts)) {
      const notes = await notesOf(name.replace('.txt', ''));
      assert.ok(notes.some((n) => n.body.plainText === text), `${name} gave its first note`);
    }
    await leaveReport();
  });

  test('merges, splits and skips with the keys, and imports what the review shows', async () => {
    write('edit.txt', paragraphs('Alpha one', 'Bravo two', 'Charlie line one\nCharlie line two\nCharlie line three', 'Delta four'));
    await host.request('POST', '/control/dialogs', { answers: [file('edit.txt')] });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Import & export' }).click();
    await page.getByRole('button', { name: 'Import text files…' }).click();
    await cards().nth(3).waitFor();
    await checked();

    await cardAt(1).focus();
    await page.keyboard.press('m');
    await eventually(async () => (await cards().count()) === 3, 'the merge');
    await cardAt(0).locator('.chunk-outcome', { hasText: 'Merged' }).waitFor();
    await cardAt(0).locator('.card-body').waitFor();
    await cardAt(1).focus();
    await page.keyboard.press('s');
    await page.locator('.split-lines[role=listbox]').waitFor();
    assert.equal(await page.locator('.split-line.is-target').innerText(), 'Charlie line two');
    await shotBoth(host, page, shots, 'import-splitting');
    await page.keyboard.press('Enter');
    await eventually(async () => (await cards().count()) === 4, 'the split');
    await cardAt(3).focus();
    await page.keyboard.press('x');
    await cardAt(3).locator('.chunk-outcome', { hasText: 'Skipped' }).waitFor();
    await eventually(async () => (await page.locator('.import-sum').innerText()) === '3 new notes · 1 skipped', 'the check of the edits');

    await importAndReport();
    assert.match(await page.locator('.report-lines li').first().innerText(), /^3 new notes, 0 updated, 0 unchanged, 1 skipped\.$/);
    const texts = (await notesOf('edit')).map((n) => n.body.plainText).sort();
    assert.deepEqual(texts, ['Alpha one\n\nBravo two', 'Charlie line one', 'Charlie line two\nCharlie line three'].sort());
    await leaveReport();
  });

  test('masks secrets, and Vault this asks to set up, then to unlock, and imports without a second press', async () => {
    write('secrets.txt', paragraphs('Router password: hunter2-Secret-9xq', 'Just a note'));
    await drop('secrets.txt');
    await cards().nth(1).waitFor();
    await page.locator('.notice', { hasText: 'This import contains 1 possible secret.' }).waitFor();
    const mask = cardAt(0).locator('button.secret-mask');
    assert.ok(!(await cardAt(0).innerText()).includes('hunter2'));
    await shotBoth(host, page, shots, 'import-secret-masked');
    assert.deepEqual(await seriousFindings(page), []);
    await mask.click();
    await cardAt(0).locator('.secret-mask.is-open', { hasText: 'hunter2' }).waitFor();
    await shotBoth(host, page, shots, 'import-secret-shown');
    await cardAt(0).locator('.secret-mask.is-open').click();
    await cardAt(0).locator('.secret-mask:not(.is-open)').waitFor();

    await cardAt(0).focus();
    await page.keyboard.press('v');
    await cardAt(0).locator('.chunk-outcome', { hasText: 'Into the Vault' }).waitFor();
    await page.locator('.import-note', { hasText: 'The Vault isn’t set up yet, so Import sets it up first.' }).waitFor();
    await primary().click();
    await page.locator('form.dialog', { hasText: 'Set up' }).first().waitFor();
    await page.keyboard.press('Escape');
    await page.locator('form.dialog').waitFor({ state: 'detached' });

    await backend('vault_create', { passphrase: PASSPHRASE, minutes: 60 });
    await page.locator('.notice', { hasText: 'The Vault is open, so Quillory read the files again.' }).waitFor();
    await backend('vault_lock');
    await page.locator('.notice', { hasText: 'The Vault locked, so Quillory read the files again.' }).waitFor();
    await cardAt(0).locator('.chunk-outcome', { hasText: 'Into the Vault' }).waitFor();
    await page.locator('.import-note', { hasText: 'It’s locked, so Import asks you to unlock it first.' }).waitFor();
    await primary().click();
    await page.locator('form.dialog input[type=password]').fill(PASSPHRASE);
    await page.keyboard.press('Enter');
    // The unlock derives the Vault's key first, slow under the sanitizers on a busy machine.
    await page.locator('.report-lines').waitFor({ timeout: 90000 });
    await page.locator('.report-lines li', { hasText: '1 paragraph went into the Vault, sealed.' }).waitFor();
    const notes = await notesOf('secrets');
    assert.equal(notes.length, 2);
    assert.ok(!JSON.stringify(notes).includes('hunter2'), 'the secret is sealed');
    assert.ok(notes.some((n) => n.body?.plainText === 'Just a note'));
    await leaveReport();
  });

  test('a file holding a sealed note that changed waits on hold until the Vault is open', async () => {
    write('secrets.txt', paragraphs('Router password: hunter2-Secret-CHANGED', 'Just a note'));
    await backend('vault_lock');
    await drop('secrets.txt');
    const hold = page.locator('.import-panel .suggest', { hasText: 'This file is on hold.' });
    await hold.waitFor();
    await checked();
    await shotBoth(host, page, shots, 'import-on-hold');
    assert.deepEqual(await seriousFindings(page), []);
    await hold.getByRole('button', { name: 'Unlock and read again' }).click();
    await page.locator('form.dialog input[type=password]').fill(PASSPHRASE);
    await page.keyboard.press('Enter');
    // The unlock derives the Vault's key first, slow under the sanitizers on a busy machine.
    await page.locator('.notice', { hasText: 'The Vault is open, so Quillory read the files again.' }).waitFor({ timeout: 90000 });
    const waiting = page.locator('.chunk-answer', { hasText: 'Waiting on you.' });
    await waiting.waitFor();
    // The answer is one change: one check of it, whose answer stands.
    let checks = 0;
    const countCheck = (request) => { if (request.url().endsWith('/ipc/import_check')) checks += 1; };
    page.on('request', countCheck);
    try {
      const answered = page.waitForResponse((r) => r.url().endsWith('/ipc/import_check'));
      await waiting.getByRole('button', { name: 'Import anyway' }).click();
      await answered;
      await page.locator('.chunk-answer', { hasText: 'Answered. It imports as an ordinary note.' }).waitFor();
      await eventually(async () => {
        const sum = await page.locator('.import-sum').innerText();
        return sum.startsWith('1 new note') && !sum.includes('waiting');
      }, 'the answer counted');
      // A second look a while later: a screen that checks without end has sent dozens by then.
      await page.waitForRequest((r) => r.url().endsWith('/ipc/import_check'), { timeout: 1500 }).catch(() => null);
      assert.equal(checks, 1, 'checks after the answer');
    } finally {
      page.off('request', countCheck);
    }
    await importAndReport();
    assert.equal(await page.locator('.report-lines li', { hasText: 'wasn’t imported' }).count(), 0);
    assert.equal((await notesOf('secrets')).length, 3, 'the answered paragraph went in');
    await leaveReport();
  });

  test('a paragraph too long, and files that cannot be read, leave the other files importable', async () => {
    const line = `${'x'.repeat(9999)}\n`;
    write('huge.txt', line.repeat(160));
    write('fine.txt', paragraphs('A fine paragraph', 'Another fine one'));
    mkdirSync(file('folder.txt'));
    execFileSync('mkfifo', [file('pipe.txt')]);
    write('gone.txt', 'soon gone');
    rmSync(file('gone.txt'));
    await drop('huge.txt', 'fine.txt', 'folder.txt', 'pipe.txt', 'gone.txt');
    await page.locator('.import-rail button').nth(4).waitFor({ timeout: 30000 });
    assert.match(await page.locator('.import-head .lead').innerText(), /\(3 couldn’t be read\)/);
    await page.locator('.import-rail button', { hasText: 'huge.txt' }).click();
    const answer = page.locator('.chunk-answer', { hasText: 'Too long for one note.' });
    await answer.waitFor();
    assert.match(await answer.innerText(), /about 1\.5 MB as a note, and a note holds 1 MB,/);
    await shotBoth(host, page, shots, 'import-too-long');
    for (const name of ['folder.txt', 'pipe.txt', 'gone.txt']) {
      await page.locator('.import-rail button', { hasText: name }).click();
      await page.locator('.import-panel .banner', { hasText: 'Couldn’t read this file.' }).waitFor();
    }
    assert.deepEqual(await seriousFindings(page), []);
    await checked();
    await importAndReport();
    assert.deepEqual((await notesOf('fine')).map((n) => n.body.plainText), ['A fine paragraph', 'Another fine one']);
    assert.deepEqual(await notesOf('huge'), []);
    await page.locator('.report-lines li', { hasText: '1 paragraph was too long for one note' }).waitFor();
    await leaveReport();
  });

  test('a failed import writes nothing, and leaving with changes asks first and writes nothing', async () => {
    write('leave.txt', paragraphs('Leave one', 'Leave two'));
    await drop('leave.txt');
    await cards().nth(1).waitFor();
    await checked();
    await cardAt(0).focus();
    await page.keyboard.press('x');
    await eventually(async () => (await page.locator('.import-sum').innerText()) === '1 new note · 1 skipped', 'the check of the skip');
    // The file's path now leads into a system folder, which the import refuses.
    rmSync(file('leave.txt'));
    symlinkSync('/proc/self/status', file('leave.txt'));
    await primary().click();
    // The check that follows cannot read the file either, and says so over the import's own problem.
    await page.locator('.import > .banner', { hasText: 'Quillory couldn’t work out what this import will do.' })
      .getByRole('button', { name: 'Try again' }).waitFor();
    assert.equal(await cards().count(), 2);
    await page.keyboard.press('Escape');
    await page.locator('[role=alertdialog]', { hasText: 'Your 1 change to this preview goes away. Nothing has been imported.' }).waitFor();
    await shotBoth(host, page, shots, 'import-leave');
    assert.deepEqual(await seriousFindings(page), []);
    await page.getByRole('button', { name: 'Leave', exact: true }).click();
    await screen().waitFor({ state: 'detached' });
    assert.equal(await stackNamed('leave'), null);
  });

  test('answers come back after the window closed during a preview', async () => {
    write('kept.txt', paragraphs('Kept one', 'Kept two', 'Kept three'));
    await drop('kept.txt');
    await cards().nth(2).waitFor();
    await cardAt(1).focus();
    await page.keyboard.press('x');
    await cardAt(1).locator('.chunk-outcome', { hasText: 'Skipped' }).waitFor();
    assert.equal(await page.evaluate(() => JSON.stringify(localStorage).includes('Kept')), false);
    // The page answers a flush request once its flushers, the parked
    // answers among them, are done.
    const flushed = page.waitForResponse('**/ipc/flush_done');
    await host.request('POST', '/control/emit', { event: 'flush-request', payload: { id: 7 }, window: 'main' });
    await flushed;
    await page.close();
    session.main = await browser.openWindow('main');
    page = session.main.page;
    session.page = page;
    await page.setViewportSize({ width: 1100, height: 720 });
    await page.locator('.notice', { hasText: 'Your import is back.' }).waitFor({ timeout: 20000 });
    await cardAt(1).locator('.chunk-outcome', { hasText: 'Skipped' }).waitFor();
    await checked();
    await importAndReport();
    assert.deepEqual((await notesOf('kept')).map((n) => n.body.plainText).sort(), ['Kept one', 'Kept three']);
    await leaveReport();
  });

  test('a file imported before goes back to its stack; picking another warns', async () => {
    await drop('utf8.txt');
    await cards().nth(1).waitFor();
    await checked();
    assert.equal(await page.locator('.import-sum').innerText(), '0 new notes · 2 unchanged');
    await page.locator('.srow', { hasText: 'It was imported into utf8 before, so it goes back there.' }).waitFor();
    await page.locator('.srow .chip[aria-haspopup=dialog]').click();
    const picker = page.locator('[role=dialog][aria-label="Goes into"]');
    await picker.waitFor();
    assert.ok((await picker.innerText()).includes('utf8.txt was imported into utf8 before, so it goes back there.'));
    await shotBoth(host, page, shots, 'import-stack-picker');
    assert.deepEqual(await seriousFindings(page), []);
    await picker.getByLabel('New stack name').fill('Elsewhere');
    await picker.getByRole('button', { name: 'Done' }).click();
    await page.locator('.notice', { hasText: 'utf8.txt goes back into utf8.' }).waitFor();
    assert.ok((await page.locator('.notice', { hasText: 'goes back into' }).innerText()).includes('putting it in a new stack would split'));
    await page.getByRole('button', { name: 'OK' }).click();
    await page.getByRole('button', { name: /^Cancel/ }).click();
    await screen().waitFor({ state: 'detached' });
  });

  test('a text file dropped on the capture box while it holds text, or too large for it, opens here with that file', async () => {
    write('aside.txt', paragraphs('Aside one', 'Aside two'));
    // Under quick capture's 1 MB on disk, over it once decoded to UTF-8: its reader refuses it.
    write('large.txt', Buffer.from('é'.repeat(600000), 'latin1'));
    const field = page.locator('#captureField');
    // The shell reports where a drop lands in device pixels.
    const dropOnBox = async (name) => {
      const position = await page.evaluate(() => {
        const box = document.getElementById('captureField').getBoundingClientRect();
        return { x: Math.round((box.left + 30) * devicePixelRatio), y: Math.round((box.top + 12) * devicePixelRatio) };
      });
      await host.request('POST', '/control/drag', { type: 'drop', paths: [file(name)], position });
    };
    const leave = async () => {
      await page.getByRole('button', { name: /^Cancel/ }).click();
      await screen().waitFor({ state: 'detached' });
    };

    await field.click();
    await page.keyboard.type('A note being written');
    await dropOnBox('aside.txt');
    await page.locator('#import-file-title', { hasText: 'aside.txt' }).waitFor();
    await leave();
    assert.equal(await field.innerText(), 'A note being written');

    await page.evaluate(() => document.getElementById('captureField').editor.commands.clearContent(true));
    await dropOnBox('large.txt');
    const strip = page.locator('.quick-capture');
    await strip.getByRole('alert').filter({ hasText: 'Couldn’t read this text file.' }).waitFor();
    await strip.getByRole('button', { name: 'Import text files…' }).click();
    await page.locator('#import-file-title', { hasText: 'large.txt' }).waitFor();
    await leave();
  });
});
