// A newer Vault key on the drive, in Chromium through the test host: the
// host puts another PC's key (or one this PC made) where a sync pass would,
// and the unlock dialog offers it: adopted with its passphrase, kept over
// this PC's own, and a key that changed while the dialog showed.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const OURS = 'lantern harbor violin';
const session = {};
let host;
let page;

const backend = (command, args) => backendCall(host, command, args);
const dialog = () => page.locator('form.dialog');

async function driveKey(passphrase, { own = false, quiet = false } = {}) {
  const { status, text } = await host.request('POST', '/control/drive-key', { passphrase, own, quiet });
  assert.equal(status, 200, text);
  return JSON.parse(text).value.keyId;
}

async function lockedWithTheDialog() {
  if ((await backend('vault_status')).state === 'unlocked') await backend('vault_lock');
  await eventually(async () => (await page.locator('#vault-button').getAttribute('aria-label')) === 'Vault is locked. Unlock', 'the lock shown');
  await page.locator('#vault-button').click();
  await dialog().getByRole('heading', { name: 'Use the drive’s key' }).waitFor();
}

async function adopt(passphrase) {
  await dialog().getByLabel('Passphrase', { exact: true }).fill(passphrase);
  await dialog().getByRole('button', { name: 'Unlock', exact: true }).click();
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 720 }));
  await backend('vault_create', { passphrase: OURS, minutes: 5 });
});

after(() => closeMainWindow(session));

describe('the drive’s Vault key', () => {
  test('kept over this PC’s own key: the ordinary form returns and the key asks no more', async () => {
    const keyId = await driveKey('made here before the restore', { own: true });
    await lockedWithTheDialog();
    await dialog().getByText(/This PC made a newer Vault key before the restore/).waitFor();
    await shotBoth(host, page, shots, 'drive-key-own');
    assert.deepEqual(await seriousFindings(page), []);
    await dialog().getByRole('button', { name: 'Keep this PC’s key' }).click();
    await page.getByText(/Kept this PC’s key\./).waitFor();
    await dialog().getByRole('heading', { name: 'Unlock the Vault' }).waitFor();
    assert.deepEqual(await backend('vault_drive_key'), { keyId, hasVault: true, own: true, asks: false });
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
  });

  test('a key that changed while the dialog showed is said, and the new one adopted', async () => {
    const first = await driveKey('the first drive passphrase');
    await lockedWithTheDialog();
    await dialog().getByText(/Your other PCs use a newer Vault key/).waitFor();
    // The drive's key changes before the page has heard of it.
    const second = await driveKey('the second drive passphrase', { quiet: true });
    // The refusal makes the dialog read the drive's key again; nothing on
    // screen changes when that answer lands, so its arrival is waited for:
    // adopting before it would name the old key once more.
    const reread = page.waitForResponse((r) => r.url().endsWith('/ipc/vault_drive_key'));
    await adopt('the first drive passphrase');
    await dialog().getByText('The drive’s key just changed. Type its passphrase.').waitFor();
    await (await reread).finished();
    assert.equal(await dialog().getByLabel('Passphrase', { exact: true }).inputValue(), '', 'the field emptied');
    assert.notEqual(first, second);

    await adopt('the second drive passphrase');
    const other = dialog().getByLabel('This PC’s passphrase');
    // A PC with sealed notes of its own is asked for its passphrase too.
    await Promise.race([other.waitFor(), dialog().waitFor({ state: 'detached' })]);
    if (await dialog().count()) {
      await dialog().getByLabel('Passphrase', { exact: true }).fill('the second drive passphrase');
      await other.fill(OURS);
      await dialog().getByRole('button', { name: 'Unlock', exact: true }).click();
    }
    await page.getByText(/The Vault uses the drive’s key now\./).waitFor();
    assert.equal((await backend('vault_status')).state, 'unlocked');
    assert.equal(await backend('vault_drive_key'), null);
    // The drive's passphrase opens the Vault from now on.
    await backend('vault_lock');
    await backend('vault_unlock', { passphrase: 'the second drive passphrase', minutes: 5 });
    assert.equal(await page.evaluate(() => document.body.innerHTML.includes('second drive passphrase')), false, 'no passphrase left in the page');
  });
});
