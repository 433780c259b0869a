// What the import screen's browser tests share: a folder of text files the
// test writes, the files dropped on the main window, the screen's parts, and
// the store read by another process.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { eventually } from './harness.mjs';

export const SHOTS = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
export const PASSPHRASE = 'correct horse battery';

/** Paragraphs as an import splits them: two blank lines between each. */
export const paragraphs = (...texts) => texts.join('\n\n\n');

/** A fresh folder for the test's text files; `remove` deletes it. */
export function textFiles(prefix) {
  const folder = mkdtempSync(path.join(tmpdir(), prefix));
  const file = (name) => path.join(folder, name);
  return {
    folder,
    file,
    write(name, content) { writeFileSync(file(name), content); return file(name); },
    // The named files dragged onto the main window and let go.
    drop: (host, ...names) => host.request('POST', '/control/drag', { type: 'drop', paths: names.map(file), position: null }),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

/** The import screen's parts on `page`. */
export function importScreen(page) {
  return {
    cardAt: (i) => page.locator(`.import-list article[data-chunk="${i}"]`),
    primary: () => page.locator('.import-foot .btn-primary'),
    // The back end's check of the answers has come back when the sum counts new notes.
    checked: (timeout) => eventually(async () => (await page.locator('.import-sum').innerText()).includes('new note'),
      'the check to answer', timeout),
  };
}

/** The count of live notes in the stack called `name`, read from the store file by another process. */
export function notesIn(dataDir, name) {
  const db = path.join(dataDir, 'quillory.db');
  const sql = `SELECT count(*) FROM notes n JOIN stacks s ON s.id = n.stack_id WHERE s.name = '${name}' AND n.deleted_at IS NULL`;
  return Number(execFileSync('sqlite3', ['-readonly', db, '.timeout 5000', sql]).toString().trim());
}

/** The plan that imports every paragraph of the previewed files into new stacks named after them. */
export function wholePlan(preview) {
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
