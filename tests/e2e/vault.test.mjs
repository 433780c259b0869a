// The Vault in Chromium through the test host, as a new user meets it: set
// it up from the title bar, seal a note from its card, from the capture box
// and from a selection, reveal, lock, unlock by passphrase, and search
// inside it; each checked against the store, with screenshots in both
// modes and an accessibility scan of the dialogs.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const PASSPHRASE = 'lantern harbor violin';
const session = {};
let host;
let browser;
let main;
let page;
const logged = [];

const backend = (command, args) => backendCall(host, command, args);
const cards = () => page.locator('#stack-panel article[data-id]');
const card = (id) => page.locator(`#stack-panel article[data-id="${id}"]`);
const dialog = () => page.locator('form.dialog');
const status = () => page.locator('.statusbar').textContent();
const vaultState = async () => (await backend('vault_status')).state;

async function currentStack() {
  const general = await backend('general_settings');
  return general.currentStack ?? (await backend('stack_list', { includeArchived: false }))[0].id;
}

async function newNote(text) {
  const stackId = await currentStack();
  const note = await backend('note_create', {
    stackId, new: { html: `<p>${text}</p>`, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false },
  });
  await card(note.id).filter({ hasText: text }).waitFor();
  return note.id;
}



async function action(id, label) {
  await card(id).hover();
  await card(id).locator(`.card-actions [aria-label="${label}"]`).click();
}

// A Vault dialog acts only once it has read the Vault's settings (an Enter
// before that does nothing): its primary button stops being aria-disabled.
const dialogReady = () => dialog().locator('.actions .btn-primary:not([aria-disabled])').waitFor();

async function unlockWith(passphrase) {
  await dialog().getByRole('heading', { name: 'Unlock the Vault' }).waitFor();
  await dialogReady();
  const field = dialog().getByLabel('Passphrase', { exact: true });
  await field.fill(passphrase);
  await field.press('Enter');
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ host, browser, main, page } = await openMainWindow(session, { width: 1100, height: 720 }, (p) => p.on('console', (m) => logged.push(m.text()))));
});

after(() => closeMainWindow(session));

describe('the Vault', () => {
  test('is set up from the title bar; a short passphrase is refused without a command', async () => {
    await eventually(async () => (await status()).includes('No Vault yet'), 'the status bar to say there is no Vault');
    await page.locator('#vault-button').click();
    await dialog().getByRole('heading', { name: 'Set up the Vault' }).waitFor();
    await shotBoth(host, page, shots, 'vault-setup');
    assert.deepEqual(await seriousFindings(page), []);
    await dialog().getByLabel('Passphrase', { exact: true }).fill('😀'.repeat(7));
    await dialog().getByLabel('Type the passphrase again').fill('😀'.repeat(7));
    await dialog().getByRole('button', { name: 'Set up the Vault' }).click();
    await dialog().getByText('Use at least 8 characters.').waitFor();
    assert.equal(await dialog().getByLabel('Passphrase', { exact: true }).inputValue(), '');
    assert.equal(await vaultState(), 'notSetUp');
    await dialog().getByLabel('Passphrase', { exact: true }).fill(PASSPHRASE);
    await dialog().getByLabel('Type the passphrase again').fill(PASSPHRASE);
    await dialog().getByRole('button', { name: 'Set up the Vault' }).click();
    // Each key derivation is slow under the sanitizers on a busy machine.
    await dialog().waitFor({ state: 'detached', timeout: 90000 });
    assert.equal(await vaultState(), 'unlocked');
    await eventually(async () => (await status()).includes('Vault unlocked'), 'the status bar to say unlocked');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'vault-button');
  });

  test('a note is sealed from its card, revealed, and searched inside', async () => {
    const id = await newNote('Router admin password quartz-meadow-41');
    await action(id, 'Move to the Vault');
    await dialog().getByRole('heading', { name: 'Seal this note' }).waitFor();
    await dialog().getByLabel('Label').fill('Router login');
    await dialog().getByRole('button', { name: 'Seal', exact: true }).click();
    await page.getByText('Sealed in the Vault. Search sees only its label while the Vault is locked.').waitFor();
    await card(id).locator('.vault-mask', { hasText: 'Router login' }).waitFor();
    const stored = await backend('note_get', { id });
    assert.equal(stored.body, null);
    assert.equal(stored.vaultLabel, 'Router login');

    await card(id).getByRole('button', { name: 'Reveal 30 s' }).click();
    await card(id).locator('.vault-value.is-open', { hasText: 'quartz-meadow-41' }).waitFor();
    await card(id).getByText(/hides in \d+ s/).waitFor();
    await shotBoth(host, page, shots, 'vault-card-revealed');

    await page.keyboard.press('Control+k');
    await page.getByPlaceholder(/Search/).fill('quartz');
    await page.locator('.result', { hasText: 'Router login' }).waitFor();
    assert.match(await page.locator('.result', { hasText: 'Router login' }).textContent(), /In the Vault/);
    await page.keyboard.press('Escape');
  });

  test('the capture box seals what it pops when its Vault choice is on', async () => {
    const box = page.locator('.capture .ProseMirror').first();
    await box.click();
    await page.keyboard.type('Locker code 4471 for the gym');
    await page.locator('#captureVault').click();
    assert.equal(await page.locator('#captureVault').getAttribute('aria-pressed'), 'true');
    await shotBoth(host, page, shots, 'vault-capture-on');
    await page.locator('#btnPop').click();
    await page.locator('.capture-notice', { hasText: 'Sealed in the Vault.' }).waitFor();
    assert.equal(await page.locator('#captureVault').getAttribute('aria-pressed'), 'false');
    const index = await backend('stream_index', { query: { stackId: await currentStack(), filter: 'vault', sort: 'newest', tag: null } });
    assert.equal(index.rows.length, 2);
    const sealed = await backend('notes_by_ids', { ids: index.rows.map((r) => r.id) });
    assert.ok(sealed.every((n) => n.body === null));
  });

  test('locking hides every sealed note; unlocking takes the passphrase and nothing else', async () => {
    await page.locator('#vault-button').click();
    await eventually(async () => (await vaultState()) === 'locked', 'the Vault to lock');
    await eventually(async () => (await status()).includes('Vault locked'), 'the status bar to say locked');
    const sealedCard = page.locator('#stack-panel article.is-vault', { hasText: 'Router login' });
    await sealedCard.getByRole('button', { name: 'Unlock to reveal' }).waitFor();
    await shotBoth(host, page, shots, 'vault-card-locked');

    await sealedCard.getByRole('button', { name: 'Unlock to reveal' }).click();
    await dialog().getByRole('heading', { name: 'Unlock the Vault' }).waitFor();
    await shotBoth(host, page, shots, 'vault-unlock');
    assert.deepEqual(await seriousFindings(page), []);
    await unlockWith('not the passphrase');
    await dialog().getByText("That's not it. Try again.").waitFor();
    assert.equal(await dialog().getByLabel('Passphrase', { exact: true }).inputValue(), '');
    assert.equal(await vaultState(), 'locked');
    await unlockWith(PASSPHRASE);
    await dialog().waitFor({ state: 'detached', timeout: 90000 });
    await sealedCard.locator('.vault-value.is-open', { hasText: 'quartz-meadow-41' }).waitFor();
    assert.equal(await vaultState(), 'unlocked');
  });

  test('a selection is sealed in one batch after the Vault is unlocked', async () => {
    const ids = [await newNote('Wifi key cobalt falcon'), await newNote('Safe combination 12-34-56')];
    await backend('vault_lock');
    await eventually(async () => (await status()).includes('Vault locked'), 'the Vault locked');
    await page.getByRole('button', { name: 'Select', exact: true }).click();
    for (const id of ids) await card(id).click();
    await page.locator('.bulkbar').getByRole('button', { name: 'Vault…' }).click();
    await unlockWith(PASSPHRASE);
    await dialog().getByRole('heading', { name: 'Seal 2 notes?' }).waitFor({ timeout: 90000 });
    await dialog().getByRole('button', { name: 'Seal notes' }).click();
    await page.getByText('2 notes sealed.').waitFor();
    const notes = await backend('notes_by_ids', { ids });
    assert.ok(notes.every((n) => n.body === null), 'both notes sealed');
  });

  test('the passphrase changes from Settings > Vault; a wrong current one empties all three fields', async () => {
    const NEW = 'meadow falcon thimble';
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Vault' }).click();
    await page.getByRole('button', { name: 'Change passphrase…' }).click();
    const fields = ['Current passphrase', 'New passphrase', 'Type the new passphrase again'].map((n) => dialog().getByLabel(n, { exact: true }));
    const fill = async (current) => { await fields[0].fill(current); await fields[1].fill(NEW); await fields[2].fill(NEW); };
    await fill('not the passphrase');
    await dialog().getByRole('button', { name: 'Change passphrase' }).click();
    await dialog().getByText("That's not it. Try again.").waitFor({ timeout: 90000 });
    for (const f of fields) assert.equal(await f.inputValue(), '');
    await fill(PASSPHRASE);
    await dialog().getByRole('button', { name: 'Change passphrase' }).click();
    await page.getByText(/Passphrase changed, and the Vault is locked/).waitFor({ timeout: 90000 });
    assert.equal(await vaultState(), 'locked');
    await backend('vault_unlock', { passphrase: NEW, minutes: 5 });
    assert.equal(await vaultState(), 'unlocked');
    await page.getByRole('button', { name: 'Back to notes' }).click();
  });

  test('no passphrase is left in the page, its storage or its console', async () => {
    const left = await page.evaluate((secret) => ({
      dom: document.documentElement.outerHTML.includes(secret),
      fields: [...document.querySelectorAll('input')].some((i) => i.value.includes(secret)),
      storage: JSON.stringify({ ...localStorage }).includes(secret),
    }), PASSPHRASE);
    assert.deepEqual(left, { dom: false, fields: false, storage: false });
    assert.ok(!logged.join('\n').includes(PASSPHRASE), 'nothing logged holds the passphrase');
    assert.ok(!logged.join('\n').includes('meadow falcon thimble'), 'nothing logged holds the new passphrase');
  });
});
