// The store's settings values read straight from the database, read-only:
// what a test checks was stored, apart from what the back end answers.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

const database = (host) => path.join(host.dataDir, 'quillory.db');
const sqlite = (host, sql) =>
  execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 5000', database(host), sql], { encoding: 'utf8' });
const quoted = (text) => `'${text.replaceAll("'", "''")}'`;

/** The stored JSON value of a settings key, or null. */
export function storedSetting(host, key) {
  const text = sqlite(host, `SELECT json FROM settings WHERE key = ${quoted(key)}`).trim();
  return text === '' ? null : JSON.parse(text);
}
