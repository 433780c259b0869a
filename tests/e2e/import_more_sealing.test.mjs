// The import screen around sealing, in Chromium through the test host: the
// store's tidy-up after sealing fails (another reader holds the database, so
// its checkpoint cannot finish) and the short report shows; and unlocking for
// an import changes what the import would do, so the screen reads again and
// asks before importing.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { importScreen, notesIn, paragraphs, PASSPHRASE, SHOTS as shots, textFiles, wholePlan } from './import_files.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const session = {};
const files = textFiles('quillory-import-sealing-');
const { file, write } = files;
let host;
let page;
let screen;
const drop = (...names) => files.drop(host, ...names);
const cardAt = (i) => screen.cardAt(i);
const primary = () => screen.primary();
const checked = () => screen.checked(60000);

after(() => files.remove());

describe('the import screen around sealing', () => {
  before(async () => {
    ({ host, page } = await openMainWindow(session, { width: 1100, height: 720 }));
    screen = importScreen(page);
    await backendCall(host, 'vault_create', { passphrase: PASSPHRASE, minutes: 60 });
  });
  after(() => closeMainWindow(session));

  test('a failed tidy-up after sealing shows the short report, and the notes are in', async () => {
    write('tidy.txt', paragraphs('Router password: hunter2-Secret-9xq', 'Buy milk'));
    await drop('tidy.txt');
    await cardAt(1).waitFor();
    await checked();
    await cardAt(0).focus();
    await page.keyboard.press('v');
    await cardAt(0).locator('.chunk-outcome', { hasText: 'Into the Vault' }).waitFor();
    await eventually(async () => (await page.locator('.import-sum').innerText()) === '2 new notes · 1 into the Vault', 'the check of the seal');

    // A reader holding a snapshot keeps the checkpoint after the seal from finishing.
    const db = path.join(host.dataDir, 'quillory.db');
    assert.ok(existsSync(db));
    const reader = spawn('sqlite3', [db], { stdio: ['pipe', 'pipe', 'inherit'] });
    const reading = new Promise((resolve) => reader.stdout.once('data', resolve));
    reader.stdin.write('BEGIN;\nSELECT count(*) FROM notes;\n');
    await Promise.race([reading, new Promise((r) => setTimeout(r, 3000))]);
    try {
      await primary().click();
      await page.locator('#import-file-title', { hasText: /^Imported$/ }).waitFor({ timeout: 60000 });
    } finally {
      reader.stdin.end('COMMIT;\n');
      await new Promise((resolve) => reader.once('exit', resolve));
    }
    const panel = page.locator('.import-panel');
    assert.equal(await panel.locator('.lead').first().innerText(), 'Your notes are in their stacks.');
    assert.deepEqual(await panel.locator('.report-lines li').allInnerTexts(), [
      'The import finished, but Quillory couldn’t tidy up after sealing notes. It finishes that the next time the Vault locks, and nothing needs doing now.',
      'This import’s counts were lost with that step, so they aren’t shown here.',
    ]);
    await panel.locator('.notice', { hasText: 'If this import made a backup, it’s in Settings > Backups with today’s time.' })
      .getByRole('button', { name: 'Open Backups' }).waitFor();
    const row = panel.locator('.srow', { hasText: 'tidy.txt' });
    assert.equal(await row.locator('.lbl span').innerText(), 'Into tidy');
    await row.getByRole('button', { name: 'Open tidy' }).waitFor();
    await shotBoth(host, page, shots, 'import-report-short');
    assert.deepEqual(await seriousFindings(page), []);
    assert.equal(notesIn(host.dataDir, 'tidy'), 2);
    const stored = execFileSync('sqlite3', ['-readonly', db, "SELECT count(*) FROM bodies WHERE plain_text LIKE '%hunter2%'"]).toString().trim();
    assert.equal(stored, '0', 'the secret went in sealed');

    await row.getByRole('button', { name: 'Open tidy' }).click();
    await page.locator('section.import').waitFor({ state: 'detached' });
  });

  test('unlocking for an import that then reads differently shows the re-read notice and waits', async () => {
    // An earlier import sealed the first paragraph of again.txt, whose other
    // paragraph has changed since: with the Vault locked the sealed note
    // cannot be placed, so the file is on hold; once open, it matches its
    // paragraph. A new file asks for the Vault, so Import asks to unlock first.
    write('again.txt', paragraphs('Router password: hunter2-Secret-9xq', 'Plain line'));
    const first = await backendCall(host, 'import_preview', { paths: [file('again.txt')], opts: { newestAtTop: false } });
    const plan = wholePlan(first);
    plan.files[0].chunks[0].vault = true;
    await backendCall(host, 'import_commit', { plan });
    assert.equal(notesIn(host.dataDir, 'again'), 2);
    write('again.txt', paragraphs('Router password: hunter2-Secret-9xq', 'Plain line, changed since'));
    write('door.txt', paragraphs('Door code: 8841-Alpha-Kilo', 'Pick up the keys'));
    await backendCall(host, 'vault_lock');

    await drop('again.txt', 'door.txt');
    await page.locator('.import-rail button').nth(1).waitFor();
    await page.locator('.import-panel .suggest', { hasText: 'This file is on hold.' }).waitFor();
    await checked();
    await page.locator('.import-rail button', { hasText: 'door.txt' }).click();
    await page.locator('#import-file-title', { hasText: 'door.txt' }).waitFor();
    await cardAt(0).focus();
    await page.keyboard.press('v');
    await cardAt(0).locator('.chunk-outcome', { hasText: 'Into the Vault' }).waitFor();
    await page.locator('.import-note', { hasText: 'It’s locked, so Import asks you to unlock it first.' }).waitFor();
    await primary().click();
    await page.locator('form.dialog input[type=password]').fill(PASSPHRASE);
    await page.keyboard.press('Enter');

    const notice = page.locator('.notice', { hasText: 'The Vault is open, so Quillory read the files again.' });
    // The unlock derives the Vault's key first, slow under the sanitizers on a busy machine.
    await notice.waitFor({ timeout: 90000 });
    const text = await notice.innerText();
    assert.ok(text.includes('again.txt matched the note you sealed, so it isn’t on hold anymore and 2 paragraphs no longer wait. ' +
      'Your answers are kept. Check them, then press Import again.'), text);
    await cardAt(0).locator('.chunk-outcome', { hasText: 'Into the Vault' }).waitFor();
    await checked();
    await shotBoth(host, page, shots, 'import-reread-asks');
    assert.equal(await page.locator('.report-lines').count(), 0, 'nothing was imported without a second press');
    assert.equal(notesIn(host.dataDir, 'again'), 2);
    assert.equal(notesIn(host.dataDir, 'door'), 0);

    await primary().click();
    await page.locator('.report-lines').waitFor({ timeout: 30000 });
    await page.locator('.report-lines li', { hasText: '1 paragraph went into the Vault, sealed.' }).waitFor();
    assert.equal(notesIn(host.dataDir, 'door'), 2);
    await page.locator('.import-foot .btn-primary', { hasText: 'Done' }).click();
    await page.locator('section.import').waitFor({ state: 'detached' });
  });
});
