// The Sync page and the sync questions in Chromium through the test host.
// Two test hosts share in-memory drives: this window's PC ("Laptop") and a
// second PC driven through its commands alone, whose name holds markup.
// Each browser sign-in is finished by following the address the headless
// opener was given to the PC's own loopback redirect.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { backendCall, stackWithNotes } from './fixtures.mjs';
import { eventually, startBrowser, startHost } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const testhost = process.env.QUILLORY_TESTHOST;
const OTHER_PC = 'Desk <b>7</b>';
const ONEDRIVE_ACCOUNT = '<i>pat</i>@example.com';

let drives;
let filesDir;
let host;
let other;
let browser;
let main;
let page;

const backend = (command, args) => backendCall(host, command, args);
const onOther = (command, args) => backendCall(other, command, args);
const dialog = () => page.locator('form.dialog');
const rowOf = (name) => page.locator('.srow', { has: page.locator('.lbl > b', { hasText: name }) });

// The fake drives: their first line is the services.json that points at them.
async function startDrives() {
  const exe = path.join(path.dirname(testhost), 'quillory-fake-drives');
  const child = spawn(exe, ['--onedrive-account', ONEDRIVE_ACCOUNT], { stdio: ['ignore', 'pipe', 'inherit'] });
  const first = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`the fake drives ended with ${code}`)));
  });
  return { services: JSON.parse(first), stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGTERM'); }) };
}

function drivesFile(pcName) {
  const file = path.join(filesDir, `${pcName.replace(/\W+/g, '-')}.json`);
  writeFileSync(file, JSON.stringify({ ...drives.services, pcName }));
  return ['--drives', file];
}

// Finishes the sign-in the PC's opener was last sent to: with a code, or
// with the provider's refusal.
async function finishSignIn(pc, seen, { refuse = false } = {}) {
  const url = await eventually(async () => {
    const opened = JSON.parse((await pc.request('GET', '/control/opened')).text);
    return opened.length > seen ? opened[opened.length - 1].url : null;
  }, 'the sign-in address to be opened');
  const asked = new URL(url);
  const back = new URL(asked.searchParams.get('redirect_uri'));
  back.searchParams.set('state', asked.searchParams.get('state'));
  back.searchParams.set(refuse ? 'error' : 'code', refuse ? 'access_denied' : 'a-code');
  await fetch(back).catch(() => {});
}

const openedCount = async (pc) => JSON.parse((await pc.request('GET', '/control/opened')).text).length;

async function openSync() {
  if (!(await page.locator('.snav').isVisible())) await page.locator('#settings-button').click();
  await page.locator('.snav button', { hasText: 'Sync' }).click();
  await page.locator('#spanel-sync').waitFor();
}

const stateOf = async (pc, stackId) => (await backendCall(pc, 'sync_status')).stacks.find((s) => s.stackId === stackId);

before(async () => {
  mkdirSync(shots, { recursive: true });
  filesDir = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-drives-'));
  drives = await startDrives();
  host = await startHost(testhost, drivesFile('Laptop'));
  other = await startHost(testhost, drivesFile(OTHER_PC));
  browser = await startBrowser(host);
  main = await browser.openWindow('main');
  page = main.page;
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.locator('.tab.is-active').waitFor({ timeout: 20000 });
});

after(async () => {
  if (main) assert.deepEqual(main.violations, [], 'no content security policy violations');
  await browser?.close();
  if (host) assert.equal(await host.stop(), 0, 'the test host ends cleanly');
  if (other) assert.equal(await other.stop(), 0, 'the second test host ends cleanly');
  await drives?.stop();
  rmSync(filesDir, { recursive: true, force: true });
});

describe('the Sync page', () => {
  test('connects through the browser, and a cancelled or refused sign-in leaves the drive unconnected', async () => {
    await openSync();
    const google = rowOf('Google Drive');
    const onedrive = rowOf('OneDrive');
    await google.locator('.chip', { hasText: 'Not connected' }).waitFor();
    await shotBoth(host, page, shots, 'sync-page-new');
    assert.deepEqual(await seriousFindings(page), []);

    // A double click starts one sign-in and does not cancel it.
    let seen = await openedCount(host);
    await page.getByRole('button', { name: 'Connect Google Drive' }).dblclick();
    await google.getByText('Waiting for your browser…').waitFor();
    await google.getByText('Your browser opened Google’s sign-in. Finish there, or cancel here.').waitFor();
    await finishSignIn(host, seen);
    await google.locator('.chip', { hasText: 'Connected as me@example.com' }).waitFor();
    assert.equal(await openedCount(host), seen + 1, 'one sign-in');
    const accounts = await backend('sync_accounts');
    assert.equal(accounts.find((a) => a.drive === 'drive').status.state, 'connected');

    seen = await openedCount(host);
    await page.getByRole('button', { name: 'Connect OneDrive' }).click();
    await onedrive.getByText('Waiting for your browser…').waitFor();
    await page.getByRole('button', { name: 'Cancel connecting OneDrive' }).click();
    await onedrive.locator('.chip', { hasText: 'Not connected' }).waitFor();

    seen = await openedCount(host);
    await page.getByRole('button', { name: 'Connect OneDrive' }).click();
    await finishSignIn(host, seen, { refuse: true });
    await onedrive.locator('.chip', { hasText: 'Not connected' }).waitFor();
    await page.locator('.banner[role=alert]', { hasText: 'cancelled in the browser' }).waitFor();
    assert.equal((await backend('sync_accounts')).find((a) => a.drive === 'onedrive').status.state, 'notConnected');

    seen = await openedCount(host);
    await page.getByRole('button', { name: 'Connect OneDrive' }).click();
    await finishSignIn(host, seen);
    const chip = onedrive.locator('.chip', { hasText: 'Connected as' });
    await chip.waitFor();
    assert.equal(await chip.textContent(), `Connected as ${ONEDRIVE_ACCOUNT}`, 'an account name with markup shows as text');
    assert.equal(await chip.locator('i').count(), 0);
  });

  test('turns a stack on through the drive menu, and off again', async () => {
    const [stack] = await backend('stack_list', { includeArchived: false });
    const row = rowOf(stack.name);
    const toggle = row.getByRole('switch');
    assert.equal(await toggle.getAttribute('aria-haspopup'), 'menu');
    await toggle.click();
    const menu = page.getByRole('menu', { name: `Sync ${stack.name} to` });
    await menu.waitFor();
    const items = menu.getByRole('menuitem');
    assert.deepEqual(await items.allTextContents(), ['OneDrive', 'Google Drive']);
    assert.equal(await items.nth(0).evaluate((el) => el === document.activeElement), true);
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    await shotBoth(host, page, shots, 'sync-target-menu');
    assert.deepEqual(await seriousFindings(page), []);
    // Its items are plain left-aligned rows in every built-in theme, those
    // that border their chips included.
    const looks = await page.evaluate((themes) => {
      const body = document.body;
      const was = body.dataset.theme;
      const seen = themes.map((theme) => {
        body.dataset.theme = theme;
        return [theme, ...[...document.querySelectorAll('.sync-menu [role=menuitem]')].map((item) => {
          const style = getComputedStyle(item);
          return `${style.borderTopWidth} ${style.borderLeftWidth} ${style.justifyContent}`;
        })];
      });
      body.dataset.theme = was;
      return seen;
    }, ['notepad', 'arcade', 'frosted', 'halftone', 'jotter', 'zine']);
    for (const [theme, ...items] of looks) {
      assert.deepEqual(items, ['0px 0px flex-start', '0px 0px flex-start'], `the drive menu's items in ${theme}`);
    }
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await items.nth(0).evaluate((el) => el === document.activeElement), true, 'the arrows wrap');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await toggle.evaluate((el) => el === document.activeElement), true, 'Escape gives the switch the focus back');
    assert.ok(await page.locator('#spanel-sync').isVisible(), 'Escape in the menu leaves Settings open');

    await toggle.click();
    await menu.getByRole('menuitem', { name: 'Google Drive' }).click();
    await eventually(async () => (await stateOf(host, stack.id))?.drive === 'drive', 'the stack to sync to Google Drive');
    await eventually(async () => (await toggle.getAttribute('aria-checked')) === 'true', 'the switch on');

    await toggle.click();
    await page.getByText(`${stack.name} stopped syncing here. Its copy on Google Drive stays where it is.`).waitFor();
    assert.equal((await stateOf(host, stack.id)).drive, null);
  });

  test('disconnects a drive, after which a switch syncs to the other one directly', async () => {
    await page.getByRole('button', { name: 'Disconnect OneDrive' }).click();
    await page.getByText('Disconnected. Notes already copied stay put; new changes stop going to OneDrive.').waitFor();
    await rowOf('OneDrive').locator('.chip', { hasText: 'Not connected' }).waitFor();

    const [stack] = await backend('stack_list', { includeArchived: false });
    const toggle = rowOf(stack.name).getByRole('switch');
    assert.equal(await toggle.getAttribute('aria-haspopup'), null);
    await toggle.click();
    await eventually(async () => (await stateOf(host, stack.id))?.drive === 'drive', 'the stack to sync to Google Drive');
    assert.equal(await page.getByRole('menu').count(), 0);
  });

  test('adds a stack from the drive beside one of the same name', async () => {
    // The other PC signs in and syncs its own "Work".
    const seen = await openedCount(other);
    const connecting = onOther('sync_connect', { drive: 'drive' });
    await finishSignIn(other, seen);
    await connecting;
    const theirs = await stackWithNotes(other, 'Work', 10);
    await onOther('stack_update', { id: theirs.id, patch: { sync: 'drive' } });
    await onOther('sync_now');
    await eventually(async () => (await stateOf(other, theirs.id))?.state === 'synced', 'the other PC to sync Work', 30000);
    await backend('stack_create', { new: { name: 'Work', color: 'blue', theme: null } });
    // Showing the page again has the worker look at the drive afresh.
    await page.locator('.snav button', { hasText: 'General' }).click();
    await openSync();

    const offer = page.locator('.srow', { has: page.getByRole('button', { name: `Add Work from ${OTHER_PC} to this PC` }) });
    await offer.waitFor({ timeout: 30000 });
    await offer.getByText(`Google Drive · from ${OTHER_PC} · 10 notes`).waitFor();
    await offer.getByText('You already have a stack named Work here. This adds a second one.').waitFor();
    await offer.getByRole('button').click();
    await page.getByText(`Added a second stack named Work, from ${OTHER_PC}. Yours is untouched.`).waitFor();
    const added = page.getByRole('switch', { name: `Sync Work from ${OTHER_PC}` });
    await eventually(async () => added.evaluate((el) => el === document.activeElement), 'the new stack’s switch to take the focus');
    await page.getByText(`The second Work, added from ${OTHER_PC}.`).waitFor();
    assert.equal(await page.locator('.spanel .lbl span b').count(), 0, 'a PC name with markup shows as text');
    const status = await backend('sync_status');
    assert.ok(status.stacks.some((s) => s.stackId === theirs.id && s.drive === 'drive'));
    await backend('sync_now');
    await page.locator('.srow', { has: added }).getByText(/Google Drive · Synced/).waitFor({ timeout: 30000 });
    await shotBoth(host, page, shots, 'sync-page-connected');
    assert.deepEqual(await seriousFindings(page), []);
  });
});

describe('the sync questions', () => {
  test('asks about deletions only after the typing stops, and arms after a quiet second', async () => {
    const work = (await backend('sync_status')).stacks.find((s) => s.addedFrom === OTHER_PC);
    await eventually(async () => (await stateOf(host, work.stackId))?.notes === 10, 'the ten notes to arrive', 30000);
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await page.locator('.snav').waitFor({ state: 'detached' });
    await page.locator('#captureField').click();

    // The other PC deletes three of the ten: too many to follow unasked.
    const index = await onOther('stream_index', { query: { stackId: work.stackId, filter: 'all', sort: 'newest', tag: null } });
    const gone = index.rows.slice(0, 3).map((r) => r.id);
    await onOther('note_trash', { ids: gone });
    await onOther('note_purge', { ids: gone });
    await onOther('sync_now');
    await eventually(async () => (await stateOf(other, work.stackId))?.state === 'synced', 'the deletions to reach the drive', 30000);

    // Typing goes on in the capture box while this PC is asked.
    let typing = true;
    const typed = (async () => {
      while (typing) {
        await page.keyboard.type('x');
        await page.waitForTimeout(250);
      }
    })();
    await backend('sync_now');
    await eventually(async () => (await backend('sync_waiting')).some((w) => w.stackId === work.stackId && w.deletes), 'the deletion question', 30000);
    await page.waitForTimeout(2500);
    assert.equal(await dialog().count(), 0, 'no question while the user types');
    // From here a key goes down every fifth of a second until the question has
    // been seen unarmed, however slowly this side gets to look. The presses
    // reach the window alone, so they are not typing and do not hold it up.
    await page.evaluate(() => {
      window.__keysDown = setInterval(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Shift' })), 200);
    });
    typing = false;
    await typed;
    const question = page.getByRole('alertdialog', { name: 'Delete 3 notes here too?' });
    await question.waitFor({ timeout: 4000 });
    await question.getByText(`${OTHER_PC} deleted 3 notes in Work. Delete them on this PC too, or keep them here and put them back on your drive?`).waitFor();
    const keep = question.getByRole('button', { name: 'Keep them' });
    assert.equal(await keep.evaluate((el) => el === document.activeElement), true, 'Keep them takes the focus');

    // Keys keep it unarmed: a press does nothing until a second has been quiet.
    assert.equal(await keep.getAttribute('aria-disabled'), 'true');
    await keep.click({ force: true });
    await page.waitForTimeout(100);
    assert.ok(await question.isVisible(), 'an unarmed button answers nothing');
    await page.evaluate(() => clearInterval(window.__keysDown));
    await eventually(async () => (await keep.getAttribute('aria-disabled')) === null, 'the buttons to arm', 3000);
    await shotBoth(host, page, shots, 'sync-question-deletes');
    assert.deepEqual(await seriousFindings(page), []);

    await page.keyboard.press('Escape');
    await page.getByText('Nothing decided yet. The 3 notes stay here, and Quillory asks again at the next sync.').waitFor();
    assert.equal(await dialog().count(), 0);

    // The status bar asks again, for the open stack.
    await page.locator(`#stack-tab-${work.stackId}`).click();
    await page.locator('.statusbar .status-ask', { hasText: 'Waiting for you' }).click();
    await question.waitFor();
    await eventually(async () => (await question.getByRole('button', { name: 'Delete them' }).getAttribute('aria-disabled')) === null, 'the buttons to arm', 3000);
    await question.getByRole('button', { name: 'Delete them' }).click();
    await question.waitFor({ state: 'detached' });
    await backend('sync_now');
    await page.getByText('Deleted the 3 notes in Work here too.').waitFor({ timeout: 30000 });
    await eventually(async () => (await stateOf(host, work.stackId))?.notes === 7, 'seven notes left here', 30000);
  });

  test('asks about an edit held after the other PC sealed its note, asking for the Vault before sealing it here', async () => {
    const work = (await backend('sync_status')).stacks.find((s) => s.addedFrom === OTHER_PC);
    const index = await onOther('stream_index', { query: { stackId: work.stackId, filter: 'all', sort: 'newest', tag: null } });
    const noteId = index.rows[0].id;
    // The other PC seals the note; its sealed notes stay off the drive.
    await onOther('vault_create', { passphrase: 'correct horse battery', minutes: 60 });
    await onOther('vault_note', { noteId, label: 'Sealed' });
    await onOther('sync_now');
    await eventually(async () => (await stateOf(other, work.stackId))?.state === 'synced', 'the seal to reach the drive', 30000);
    const title = '<img src=x onerror="window.__pwned = 1"> plan';
    await backend('note_update', { id: noteId, patch: { html: '<p>&lt;img src=x onerror="window.__pwned = 1"&gt; plan</p>' } });
    await backend('sync_now');

    const question = page.getByRole('alertdialog', { name: 'Sealed on another PC' });
    await question.waitFor({ timeout: 30000 });
    await question.getByText(`“${title}” was sealed on ${OTHER_PC} while you were editing it here. Your edit is still only on this PC.`).waitFor();
    const seal = question.getByRole('button', { name: 'Seal it here' });
    assert.equal(await seal.evaluate((el) => el === document.activeElement), true, 'Seal it here takes the focus');
    await eventually(async () => (await seal.getAttribute('aria-disabled')) === null, 'the buttons to arm', 3000);
    await shotBoth(host, page, shots, 'sync-question-held');
    assert.deepEqual(await seriousFindings(page), []);

    // No Vault here yet: its set-up comes first, and cancelling it leaves the question.
    await seal.click();
    await page.getByRole('dialog').waitFor();
    assert.equal(await question.count(), 0);
    await page.keyboard.press('Escape');
    await question.waitFor();
    assert.equal((await backend('sync_held')).length, 1, 'nothing answered');

    const plain = question.getByRole('button', { name: 'Keep it plain' });
    await eventually(async () => (await plain.getAttribute('aria-disabled')) === null, 'the buttons to arm', 3000);
    await plain.click();
    await page.getByText(/^Kept your edit here as a plain note\./).waitFor();
    assert.deepEqual(await backend('sync_held'), []);
    const rows = (await backend('stream_index', { query: { stackId: work.stackId, filter: 'all', sort: 'newest', tag: null } })).rows;
    const notes = await backend('notes_by_ids', { ids: rows.map((r) => r.id) });
    assert.ok(notes.some((n) => n.body.plainText === title), 'the edit lives on as a plain note');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });
});
