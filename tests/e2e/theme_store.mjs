// The store's theme settings read and written straight in the database, as
// a test's fixture: the settings values as stored, and the built-in themes
// marked as added from the theme shelf (which the test host cannot reach).
import { execFileSync } from 'node:child_process';
import path from 'node:path';

const database = (host) => path.join(host.dataDir, 'quillory.db');
const sqlite = (host, sql, readonly = true) =>
  execFileSync('sqlite3', [...(readonly ? ['-readonly'] : []), '-cmd', '.timeout 5000', database(host), sql], { encoding: 'utf8' });
const quoted = (text) => `'${text.replaceAll("'", "''")}'`;

/** The stored JSON value of a settings key, or null. */
export function storedSetting(host, key) {
  const text = sqlite(host, `SELECT json FROM settings WHERE key = ${quoted(key)}`).trim();
  return text === '' ? null : JSON.parse(text);
}

/** Marks built-in themes as added, as the shelf's Add does. */
export function addCatalogThemes(host, ids) {
  sqlite(host, 'INSERT INTO settings (key, json) VALUES (\'catalog_themes\', ' + quoted(JSON.stringify(ids)) + ') ' +
    'ON CONFLICT (key) DO UPDATE SET json = excluded.json', false);
}
