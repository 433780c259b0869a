// The theme shelf when it cannot be used, in Chromium through the test host:
// a shelf whose certificate the program does not trust, a shelf that is not
// there, and a shelf whose list is missing until it comes back. Each shows
// the back end's sentence in Get more themes with "Try again", and "Try
// again" asks the shelf once more.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { closeMainWindow, openMainWindow } from './harness.mjs';
import { builtInEntry, startShelf, writeShelfIndex } from './theme_packages.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const work = mkdtempSync(path.join(tmpdir(), 'quillory-shelf-faults-'));
const UNREACHABLE = "Couldn't reach the theme shelf. Check your connection and try again.";
const NO_LIST = "The theme shelf's list didn't come through. Try again later.";
const shelves = [];

// Opens Get more themes in a main window whose test host reads the shelf
// through `hostArgs`; answers the session and the dialog.
async function shelfDialogOf(hostArgs) {
  const session = await openMainWindow({}, { width: 1000, height: 760 }, () => {}, hostArgs);
  const { page } = session;
  if (await page.locator('.snav').count() === 0) await page.locator('#settings-button').click();
  await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
  await page.getByRole('button', { name: 'Get more themes…', exact: true }).click();
  return { session, shelf: page.getByRole('dialog', { name: 'Get more themes' }) };
}

// The failed list: the sentence, "Try again", and no list.
async function showsFailure(shelf, sentence) {
  await shelf.getByRole('alert').filter({ hasText: sentence }).waitFor();
  assert.equal(await shelf.getByRole('alert').innerText(), sentence);
  assert.equal(await shelf.getByRole('list', { name: 'Themes on the shelf' }).count(), 0);
  return shelf.getByRole('button', { name: 'Try again' });
}

before(() => mkdirSync(shots, { recursive: true }));
after(() => {
  for (const s of shelves) s.stop();
  rmSync(work, { recursive: true, force: true });
});

describe('the theme shelf out of reach', () => {
  test('an untrusted certificate and a shelf that is not there show the back end’s sentence with Try again', async () => {
    const root = path.join(work, 'untrusted');
    writeShelfIndex(root, [builtInEntry('arcade')]);
    const shelfServer = await startShelf(root);
    shelves.push(shelfServer);
    // Without the test authority the shelf's certificate is not trusted.
    let { session, shelf } = await shelfDialogOf(['--theme-shelf-origin', shelfServer.origin]);
    try {
      const again = await showsFailure(shelf, UNREACHABLE);
      await session.page.screenshot({ path: path.join(shots, 'theme-shelf-untrusted.png') });
      await again.click();
      await showsFailure(shelf, UNREACHABLE);
    } finally {
      await closeMainWindow(session);
    }

    // The same shelf, trusted but gone.
    shelfServer.stop();
    ({ session, shelf } = await shelfDialogOf(shelfServer.hostArgs));
    try {
      await showsFailure(shelf, UNREACHABLE);
    } finally {
      await closeMainWindow(session);
    }
  });

  test('a shelf without its list says so, and Try again lists it once it is back', async () => {
    const root = path.join(work, 'late');
    mkdirSync(root, { recursive: true });
    const shelfServer = await startShelf(root);
    shelves.push(shelfServer);
    const { session, shelf } = await shelfDialogOf(shelfServer.hostArgs);
    try {
      const again = await showsFailure(shelf, NO_LIST);
      writeShelfIndex(root, [builtInEntry('arcade')]);
      await again.click();
      await shelf.getByRole('list', { name: 'Themes on the shelf' }).waitFor();
      await shelf.getByRole('button', { name: 'Get Arcade' }).waitFor();
      assert.equal(await shelf.getByRole('alert').count(), 0);
    } finally {
      await closeMainWindow(session);
    }
  });
});
