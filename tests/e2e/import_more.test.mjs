// The import screen when things go wrong around it, in Chromium through the
// test host: the store's tidy-up after sealing fails (another reader holds
// the database, so its checkpoint cannot finish) and the short report shows;
// unlocking for an import changes what the import would do, so the screen
// reads again and asks before importing; and the test host killed in the
// middle of a large file's import leaves each file whole or absent, so that
// importing the same files again makes no second copy.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow, startBrowser, startHost } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const PASSPHRASE = 'correct horse battery';
const session = {};
let host;
let page;
let files;

const file = (name) => path.join(files, name);
const write = (name, content) => { writeFileSync(file(name), content); return file(name); };
const paragraphs = (...texts) => texts.join('\n\n\n');
const cardAt = (i) => page.locator(`.import-list article[data-chunk="${i}"]`);
const primary = () => page.locator('.import-foot .btn-primary');
const drop = (h, ...names) => h.request('POST', '/control/drag', { type: 'drop', paths: names.map(file), position: null });
const checked = () => eventually(async () => (await page.locator('.import-sum').innerText()).includes('new note'), 'the check to answer', 60000);

// Counts of notes per stack name, read from the store file by another process.
function notesIn(dataDir, name) {
  const db = path.join(dataDir, 'quillory.db');
  const sql = `SELECT count(*) FROM notes n JOIN stacks s ON s.id = n.stack_id WHERE s.name = '${name}' AND n.deleted_at IS NULL`;
  return Number(execFileSync('sqlite3', ['-readonly', db, `.timeout 5000`, sql]).toString().trim());
}

// The plan that imports every paragraph of the previewed files into new stacks named after them.
function wholePlan(preview) {
  return {
    files: preview.files.map((f) => ({
      path: f.path,
      mtime: f.mtime,
      newestAtTop: false,
      chunks: f.chunks.map((c) => ({ text: c.text, skip: false, vault: false, importAnyway: false, vaultLabel: null, color: null, kind: null })),
      stackId: null,
      newStack: { name: path.basename(f.path, '.txt'), color: null, theme: null },
    })),
  };
}

before(() => {
  files = mkdtempSync(path.join(tmpdir(), 'quillory-import-more-'));
});

after(() => rmSync(files, { recursive: true, force: true }));

describe('the import screen around sealing', () => {
  before(async () => {
    ({ host, page } = await openMainWindow(session, { width: 1100, height: 720 }));
    await backendCall(host, 'vault_create', { passphrase: PASSPHRASE, minutes: 60 });
  });
  after(() => closeMainWindow(session));

  test('a failed tidy-up after sealing shows the short report, and the notes are in', async () => {
    write('tidy.txt', paragraphs('Router password: hunter2-Secret-9xq', 'Buy milk'));
    await drop(host, 'tidy.txt');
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

    await drop(host, 'again.txt', 'door.txt');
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

describe('an import killed part-way', () => {
  test('leaves each file whole or absent, and importing again adds no second copy', async () => {
    const small = Array.from({ length: 40 }, (_, i) => `Small paragraph ${i}`);
    const large = Array.from({ length: 20000 }, (_, i) => `Large paragraph ${i} ${'words to fill the line '.repeat(4)}`.trim());
    write('small.txt', paragraphs(...small));
    write('large.txt', paragraphs(...large));
    const dataDir = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-killed-'));
    const hosts = [];
    try {
      const first = await startHost(process.env.QUILLORY_TESTHOST, ['--data-dir', dataDir]);
      hosts.push(first);
      const preview = await backendCall(first, 'import_preview', { paths: [file('small.txt'), file('large.txt')], opts: { newestAtTop: false } });
      let answered = null;
      first.request('POST', '/w/main/ipc/import_commit', { plan: wholePlan(preview) })
        .then((r) => { answered = r; }, (e) => { answered = e; });
      // The small file commits on its own first; the large one is then under way.
      await eventually(() => notesIn(dataDir, 'small') === small.length, 'the small file to be in', 60000);
      process.kill(first.pid, 'SIGKILL');
      await eventually(() => answered !== null, 'the killed import to end');
      assert.ok(answered instanceof Error || answered.status !== 200 || !JSON.parse(answered.text).ok,
        'the import did not finish before the kill');
      rmSync(first.dataDir, { recursive: true, force: true });
      const largeAfterKill = notesIn(dataDir, 'large');
      assert.equal(largeAfterKill, 0, 'the large file was under way when the host was killed');
      assert.equal(notesIn(dataDir, 'small'), small.length);

      const again = await startHost(process.env.QUILLORY_TESTHOST, ['--data-dir', dataDir]);
      hosts.push(again);
      const browser = await startBrowser(again);
      try {
        ({ page } = await browser.openWindow('main'));
        await page.setViewportSize({ width: 1100, height: 720 });
        await page.locator('.tab.is-active').waitFor({ timeout: 20000 });
        await drop(again, 'small.txt', 'large.txt');
        await page.locator('.import-rail button').nth(1).waitFor({ timeout: 120000 });
        const created = large.length - largeAfterKill;
        const want = `${created.toLocaleString('en-US')} new notes · ${(small.length + largeAfterKill).toLocaleString('en-US')} unchanged`;
        await eventually(async () => (await page.locator('.import-sum').innerText()) === want, `the summary "${want}"`, 120000);
        await page.locator('.import-rail button', { hasText: 'small.txt' }).click();
        await cardAt(0).locator('.chunk-outcome', { hasText: 'Unchanged' }).waitFor();
        await primary().click();
        await page.locator('.report-lines').waitFor({ timeout: 180000 });
        assert.equal(await page.locator('.report-lines li').first().innerText(),
          `${created.toLocaleString('en-US')} new notes, 0 updated, ${(small.length + largeAfterKill).toLocaleString('en-US')} unchanged.`);
      } finally {
        await browser.close();
      }
      assert.equal(notesIn(dataDir, 'small'), small.length);
      assert.equal(notesIn(dataDir, 'large'), large.length);
    } finally {
      if (hosts[1]) await hosts[1].stop();
      else if (hosts[0]) { try { process.kill(hosts[0].pid, 'SIGKILL'); } catch { /* already gone */ } }
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
