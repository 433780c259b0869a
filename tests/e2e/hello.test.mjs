// System sign-in unlock in Chromium through the test host, whose Hello runs the
// program's own native component over a fake user verifier and a private
// Secret Service: turned on from Settings > Vault, the unlock dialog's Hello
// mode opens the Vault, and a dismissed prompt falls back to the passphrase.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';

const PASSPHRASE = 'lantern harbor violin';
const session = {};
const keyring = {};
let host;
let page;

const backend = (command, args) => backendCall(host, command, args);
const dialog = () => page.locator('form.dialog');
const verdict = async (value) => assert.equal((await host.request('POST', '/control/hello', { verdict: value })).status, 200);

// A session bus of our own with gnome-keyring's Secret Service on it; the
// test host started after this inherits its address.
function startKeyring() {
  keyring.dir = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-keyring-'));
  const bus = spawnSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1', `--address=unix:dir=${keyring.dir}`], { encoding: 'utf8' });
  if (bus.status !== 0) throw new Error(`dbus-daemon did not start: ${bus.stderr}`);
  const [address, pid] = bus.stdout.trim().split('\n');
  keyring.busPid = Number(pid);
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  const home = path.join(keyring.dir, 'home');
  mkdirSync(path.join(home, '.local', 'share'), { recursive: true });
  keyring.daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    stdio: ['pipe', 'ignore', 'ignore'],
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local', 'share'), XDG_RUNTIME_DIR: keyring.dir },
  });
  keyring.daemon.stdin.end('quillory-test');
}

function stopKeyring() {
  keyring.daemon?.kill('SIGTERM');
  if (keyring.busPid) process.kill(keyring.busPid, 'SIGTERM');
  if (keyring.dir) rmSync(keyring.dir, { recursive: true, force: true });
}

before(async () => {
  startKeyring();
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 720 }));
  await backend('vault_create', { passphrase: PASSPHRASE, minutes: 5 });
  await eventually(async () => (await backend('hello_status')).supported, 'the Secret Service answering', 15000);
});

after(async () => {
  await closeMainWindow(session);
  stopKeyring();
});

describe('System sign-in unlock', () => {
  test('turned on from Settings > Vault, it opens the locked Vault from the unlock dialog', async () => {
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Vault' }).click();
    const hello = page.getByRole('switch', { name: 'Unlock with your system sign-in on this PC' });
    await hello.click();
    await dialog().getByRole('heading', { name: 'Turn on system sign-in unlock' }).waitFor();
    await dialog().getByLabel('Passphrase', { exact: true }).fill(PASSPHRASE);
    await dialog().getByRole('button', { name: 'Continue with system sign-in' }).click();
    await dialog().waitFor({ state: 'detached' });
    await eventually(async () => (await hello.getAttribute('aria-checked')) === 'true', 'the switch on');
    assert.deepEqual(await backend('hello_status'), { supported: true, enabled: true });
    await page.keyboard.press('Escape');

    await backend('vault_lock');
    await eventually(async () => (await page.locator('#vault-button').getAttribute('aria-label')) === 'Vault is locked. Unlock', 'the lock shown');
    await page.locator('#vault-button').click();
    await dialog().getByText('Unlock with your system sign-in on this PC.').waitFor();
    await dialog().getByRole('button', { name: 'Unlock with your system sign-in' }).click();
    await dialog().waitFor({ state: 'detached' });
    assert.equal((await backend('vault_status')).state, 'unlocked');
  });

  test('a dismissed sign-in prompt says why and hands over to the passphrase', async () => {
    await backend('vault_lock');
    await verdict('dismissed');
    await eventually(async () => (await page.locator('#vault-button').getAttribute('aria-label')) === 'Vault is locked. Unlock', 'the lock shown');
    await page.locator('#vault-button').click();
    await dialog().getByRole('button', { name: 'Unlock with your system sign-in' }).click();
    const field = dialog().getByLabel('Passphrase', { exact: true });
    await field.waitFor();
    await eventually(() => field.evaluate((el) => el === document.activeElement), 'the passphrase field focused');
    assert.notEqual((await dialog().locator('[role=alert]').textContent()).trim(), '', 'the failure is said');
    assert.equal((await backend('vault_status')).state, 'locked');
    await field.fill(PASSPHRASE);
    await dialog().getByRole('button', { name: 'Unlock', exact: true }).click();
    await dialog().waitFor({ state: 'detached' });
    assert.equal((await backend('vault_status')).state, 'unlocked');
    await verdict('authorized');
  });
});
