// Theme packages and a theme shelf for the browser tests: package folders
// made from a manifest that passes every check, their ZIPs, and the loopback
// HTTPS test shelf (QUILLORY_TEST_SHELF) that the test host reads through
// --theme-shelf-origin and --theme-shelf-ca.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { backendCall } from './fixtures.mjs';
import { openMainWindow } from './harness.mjs';

/** The built-in themes that come from the shelf; the first five are always there. */
export const SHELF_BUILT_IN_IDS = ['starship', 'halftone', 'comic', 'terminal', 'blueprint', 'receipt', 'snapshot',
  'chalkboard', 'zine', 'arcade', 'legalpad', 'newsprint', 'frosted', 'torn', 'notepad', 'glassy', 'orbit'];
export const BUILT_IN_IDS = ['basic', 'sticky', 'jotter', 'admiral', 'bubble', ...SHELF_BUILT_IN_IDS];

/**
 * A package folder `folder` made from `manifest` under a new id and name;
 * `css` replaces its style sheet and `tokens` ({light, dark}) are merged
 * over the manifest's.
 */
// The main window of a test host that may edit themes: editing basic (for its
// manifest) asks for a shown window, and a Claude socket folder under `work`
// makes the main one count as shown.
export function openThemeEditingWindow(session, size, work) {
  return openMainWindow(session, size, () => {}, ['--claude-socket', mkdtempSync(path.join(work, 'run-'))]);
}

// The declarations of basic's token rule as the page holds it, looked for
// inside the page's cascade layers.
export const basicTokenText = (page) => page.evaluate(() => {
  const rules = (s) => [...s.cssRules].flatMap((r) => (r instanceof CSSStyleRule || !r.cssRules ? [r] : rules(r)));
  return [...document.styleSheets].flatMap(rules).find((r) => r.selectorText === '[data-theme="basic"]').style.cssText;
});

// Basic's manifest, as a package built on it starts from.
export async function basicManifest(host) {
  const source = await backendCall(host, 'theme_edit_begin', { id: 'basic' });
  await backendCall(host, 'theme_edit_cancel', { ticket: source.ticket });
  return source.manifest;
}

export function writePackage(folder, manifest, { id, title, version = '1.0.0', css, tokens = {} }) {
  mkdirSync(folder, { recursive: true });
  const merged = {
    light: { ...manifest.tokens.light, ...tokens.light },
    dark: { ...manifest.tokens.dark, ...tokens.dark },
  };
  const own = { ...manifest, id, name: title, version, author: { name: 'Test Maker' }, description: `${title} for the tests.`, tokens: merged };
  writeFileSync(path.join(folder, 'theme.json'), JSON.stringify(own, null, 2));
  writeFileSync(path.join(folder, 'theme.css'), css ?? `[data-theme="${id}"] .window { border-radius: 6px; }\n`);
  return folder;
}

/** The ZIP of a folder, written to `out`; answers its bytes. */
export function zipOf(folder, out) {
  execFileSync('zip', ['-q', '-r', '-X', out, '.'], { cwd: folder });
  return readFileSync(out);
}

/** A shelf list entry of a built-in theme, which the shelf's Get adds without a download. */
export const builtInEntry = (id) =>
  ({ id, name: id[0].toUpperCase() + id.slice(1), feel: `${id}, built in`, builtIn: true, bytes: 1, sha256: '0'.repeat(64) });

/** Writes the shelf's list under `root`. */
export function writeShelfIndex(root, entries) {
  mkdirSync(path.join(root, 'themes', 'files'), { recursive: true });
  writeFileSync(path.join(root, 'themes', 'index.json'), JSON.stringify({ format: 1, themes: entries }));
}

/** The test shelf over `root`: its origin, its authority's certificate and the test host's arguments for it. */
export async function startShelf(root) {
  const child = spawn(process.env.QUILLORY_TEST_SHELF, ['--root', root], { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`the test shelf ended with ${code}`)));
  });
  const match = /^listening on (\S+) ca (\S+)$/.exec(line);
  assert.ok(match, line);
  const [, origin, ca] = match;
  return { origin, ca, hostArgs: ['--theme-shelf-origin', origin, '--theme-shelf-ca', ca], stop: () => child.kill('SIGTERM') };
}

/** Adds built-in themes as the shelf's Get does: the shelf's list is read first, then each id is added. */
export async function addCatalogThemes(host, ids) {
  await backendCall(host, 'theme_shelf_list');
  for (const id of ids) await backendCall(host, 'theme_shelf_add', { id });
}
