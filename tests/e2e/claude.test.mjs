// Claude in the main window, in Chromium through the test host, with a test
// client on the real Claude socket: suggested edits and tags on a card
// (accept with Undo, discard, one tag of three, add all, dismiss), the
// selection asked for through the socket, the stack's local suggestions,
// and the Claude block of the General page with its stack chooser. Each is
// checked in the store through the back end's own commands.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { askClaudeSocket, socketIn } from './claude_socket.mjs';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const DAY_MS = 86_400_000;
const session = {};
let host;
let page;
let runtime;
let socket;
let stackId;

const backend = (command, args) => backendCall(host, command, args);
const ask = (tool, args) => askClaudeSocket(socket, tool, args);
const card = (id) => page.locator(`#stack-panel article[data-id="${id}"]`);
const streamNotice = (text) => page.locator('.notice', { hasText: text });
const note = (id) => backend('note_get', { id });
const tagsOf = async (id) => (await note(id)).tags.map((t) => t.name).sort();

async function newNote(html, extra = {}) {
  const made = await backend('note_create', {
    stackId, new: { html, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false, ...extra },
  });
  await card(made.id).locator('.card-body').waitFor({ timeout: 10000 });
  return made.id;
}

function okOf(answer, what) {
  assert.ok(answer && 'ok' in answer, `${what} answered ${JSON.stringify(answer)}`);
  return answer.ok;
}

// Selects page text from one text node offset to another, each found by its text.
async function selectText(from, fromOffset, to, toOffset) {
  await page.evaluate(([a, ao, b, bo]) => {
    const find = (text) => {
      const walker = document.createTreeWalker(document.getElementById('stack-panel'), NodeFilter.SHOW_TEXT)
      for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.data === text) return n
      throw new Error(`no text "${text}"`)
    }
    const range = document.createRange()
    range.setStart(find(a), ao)
    range.setEnd(find(b), bo)
    const selection = window.getSelection()
    selection.removeAllRanges()
    selection.addRange(range)
  }, [from, fromOffset, to, toOffset]);
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  runtime = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-run-'));
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 800 }, () => {}, ['--claude-socket', runtime]));
  socket = await eventually(() => { try { return socketIn(runtime); } catch { return null; } }, 'the Claude socket');
  const general = await backend('general_settings');
  stackId = general.currentStack ?? (await backend('stack_list', { includeArchived: false }))[0].id;
  await backend('stack_update', { id: stackId, patch: { claude: true } });
  await backend('set_general_settings', { patch: { claudeConnection: true } });
});

after(async () => {
  await closeMainWindow(session);
  rmSync(runtime, { recursive: true, force: true });
});

describe('Claude’s suggestions on a card', () => {
  let id;

  test('an edit and tags show on the card; Accept has Undo', async () => {
    id = await newNote('<p>The quick brown fox jumps</p>');
    okOf(await ask('suggest_edit', { id, old: 'quick', new: 'slow' }), 'suggest_edit');
    okOf(await ask('suggest_tags', { id, tags: ['alpha', 'beta', 'gamma'] }), 'suggest_tags');
    await card(id).locator('.claude-edit').waitFor();
    assert.deepEqual(await card(id).locator('.ghost-tag').allInnerTexts(), ['+ #alpha', '+ #beta', '+ #gamma']);
    assert.equal(await card(id).locator('del.claude-edit-old').textContent(), 'Replaces: quick');
    await card(id).scrollIntoViewIfNeeded();
    await shotBoth(host, page, shots, 'claude-card-suggestions');
    assert.deepEqual(await seriousFindings(page), []);

    await card(id).getByRole('button', { name: 'Accept' }).click();
    await eventually(async () => (await note(id)).body.plainText.includes('slow'), 'the edit accepted');
    await card(id).locator('.claude-edit').waitFor({ state: 'detached' });
    await streamNotice('Claude’s edit accepted.').getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => (await note(id)).body.plainText.includes('quick'), 'the edit undone');
    await card(id).getByText('The quick brown fox jumps').waitFor();
  });

  test('one tag of three keeps the other two and moves the focus on; Add all adds them', async () => {
    await card(id).getByRole('button', { name: 'Add #beta' }).click();
    await eventually(async () => (await tagsOf(id)).includes('beta'), 'beta added');
    await eventually(async () => (await card(id).locator('.ghost-tag').count()) === 2, 'two ghost tags left');
    assert.deepEqual(await card(id).locator('.ghost-tag').allInnerTexts(), ['+ #alpha', '+ #gamma']);
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label') === 'Add #gamma'), 'the focus on the next ghost tag');
    await card(id).getByRole('button', { name: 'Add all' }).click();
    await eventually(async () => JSON.stringify(await tagsOf(id)) === JSON.stringify(['alpha', 'beta', 'gamma']), 'all tags added');
    await card(id).locator('.claude-tags').waitFor({ state: 'detached' });
  });

  test('Discard and Dismiss leave the note as it was', async () => {
    okOf(await ask('suggest_edit', { id, old: 'brown', new: 'red' }), 'suggest_edit');
    okOf(await ask('suggest_tags', { id, tags: ['delta'] }), 'suggest_tags');
    await card(id).locator('.claude-edit').waitFor();
    await card(id).locator('.claude-tags').waitFor();
    await card(id).getByRole('button', { name: 'Discard' }).click();
    await card(id).locator('.claude-edit').waitFor({ state: 'detached' });
    await card(id).getByRole('button', { name: 'Dismiss the tags Claude suggests' }).click();
    await card(id).locator('.claude-tags').waitFor({ state: 'detached' });
    assert.equal((await note(id)).body.plainText, 'The quick brown fox jumps');
    assert.ok(!(await tagsOf(id)).includes('delta'));
    assert.deepEqual(await backend('claude_suggestions', { noteId: id }), []);
  });

  test('markup in Claude’s texts shows as text and runs nothing', async () => {
    const trap = '<img src=x onerror=window.__claudeHit=1>';
    const other = await newNote('<p>see &lt;img src=x onerror=window.__claudeHit=1&gt; now</p>');
    okOf(await ask('suggest_edit', { id: other, old: trap, new: '<b>bold</b><img src=x onerror=window.__claudeHit=2>' }), 'suggest_edit');
    const edit = card(other).locator('.claude-edit');
    await edit.waitFor();
    assert.match(await edit.locator('del').textContent(), /<img src=x onerror=window.__claudeHit=1>/);
    assert.match(await edit.locator('ins').textContent(), /<b>bold<\/b><img src=x/);
    assert.equal(await edit.locator('img, b').count(), 0);
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.__claudeHit), undefined);
    await card(other).getByRole('button', { name: 'Discard' }).click();
    await edit.waitFor({ state: 'detached' });
  });

  test('accepting an edit of a note that changed since says the back end’s message as a plain notice', async () => {
    const changed = await newNote('<p>Paint the fence green</p>');
    okOf(await ask('suggest_edit', { id: changed, old: 'green', new: 'blue' }), 'suggest_edit');
    await card(changed).locator('.claude-edit').waitFor();
    // The page keeps the suggestion it read, as it would when the note changed after that read.
    const held = await backend('claude_suggestions', { noteId: changed });
    const route = '**/ipc/claude_suggestions';
    await page.route(route, (r) => r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, value: held }) }));
    try {
      await backend('note_update', { id: changed, patch: { html: '<p>Mow the lawn</p>' } });
      await card(changed).getByText('Mow the lawn').waitFor();
      await card(changed).getByRole('button', { name: 'Accept' }).click();
      const said = page.locator('.notice[role=alert]');
      await said.waitFor();
      assert.ok((await said.innerText()).trim().length > 0);
      assert.equal(await page.locator('#stage .banner[role=alert]').count(), 0, 'no problem banner');
      assert.equal((await note(changed)).body.plainText, 'Mow the lawn');
      await eventually(() => page.evaluate((nid) => document.activeElement?.closest('article')?.dataset.id === nid, changed), 'the card focused');
    } finally {
      await page.unroute(route);
    }
  });
});

describe('the selection Claude asks for', () => {
  test('a selection in a card answers its text; one across two cards answers nothing', async () => {
    const first = await newNote('<p>Alpha beta gamma</p>');
    const second = await newNote('<p>Delta epsilon</p>');
    const before = await backend('claude_last_asked');
    await selectText('Alpha beta gamma', 6, 'Alpha beta gamma', 10);
    const one = okOf(await ask('get_selection'), 'get_selection');
    assert.equal(one.text, 'beta');
    assert.equal(one.id, first);
    const after = await backend('claude_last_asked');
    assert.ok(after && (!before || after >= before), 'last asked moved');

    await selectText('Delta epsilon', 0, 'Alpha beta gamma', 5);
    const across = okOf(await ask('get_selection'), 'get_selection');
    assert.equal(across.text, undefined);
    assert.match(across.why, /^Nothing is selected/);
    assert.ok(second);
  });

  test('while a card is being edited, the card is saved first and its selection answers', async () => {
    const id = await newNote('<p>Start here</p>');
    await page.evaluate(() => window.getSelection().removeAllRanges());
    await card(id).locator('.card-body').dblclick();
    const editor = card(id).locator('.ProseMirror');
    await editor.waitFor();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' extra');
    for (let i = 0; i < 5; i++) await page.keyboard.press('Shift+ArrowLeft');
    const answer = okOf(await ask('get_selection'), 'get_selection');
    assert.equal(answer.text, 'extra');
    assert.equal((await note(id)).body.plainText, 'Start here extra');
    await page.keyboard.press('Escape');
    await editor.waitFor({ state: 'detached' });
  });
});

describe('the stack’s local suggestions', () => {
  test('apply, dismiss and undo archive', async () => {
    await newNote('<p>#garden #travel</p>', { hashtags: true });
    const plant = await newNote('<p>Plant roses in the garden</p>');
    const trip = await newNote('<p>Book travel tickets</p>');
    const old = await newNote('<p>An old shopping list</p>', { createdAt: new Date(Date.now() - 60 * DAY_MS).toISOString() });
    const panel = page.locator('section.organization-panel');
    await panel.waitFor();
    const review = panel.getByRole('button', { name: 'Review suggestions' });
    await review.click();
    const item = (text) => panel.locator('li', { hasText: text });
    await item('Plant roses in the garden').waitFor();
    await panel.scrollIntoViewIfNeeded();
    await shotBoth(host, page, shots, 'claude-organization-panel');
    assert.deepEqual(await seriousFindings(page), []);

    await item('Plant roses in the garden').getByRole('button', { name: 'Add #garden', exact: true }).click();
    await eventually(async () => (await tagsOf(plant)).includes('garden'), 'the tag hint applied');

    await item('Book travel tickets').getByRole('button', { name: 'Dismiss suggestion: Add #travel' }).click();
    // The panel hides the hint at once and stores the dismissal after, so wait on the store.
    await item('Book travel tickets').waitFor({ state: 'detached' });
    await eventually(async () => !(await backend('organization_hints', { stackId })).hints.some((h) => h.noteId === trip && h.kind === 'tag'),
      'the dismissed hint is not offered again');

    await item('An old shopping list').getByRole('button', { name: 'Untouched for 30 days. Archive?', exact: true }).click();
    await eventually(async () => (await note(old)).archivedAt != null, 'the stale note archived');
    await panel.getByText('Note archived.').waitFor();
    await panel.getByRole('button', { name: 'Undo archive' }).click();
    await eventually(async () => (await note(old)).archivedAt == null, 'the note back');
    await panel.getByText('Note archived.').waitFor({ state: 'detached' });
  });
});

describe('the Claude block of the General page', () => {
  const row = (title) => page.locator('.srow', { hasText: title });
  const connection = async () => (await backend('general_settings')).claudeConnection;
  const flags = async () => Object.fromEntries((await backend('stack_list', { includeArchived: false })).map((s) => [s.name, s.claude]));

  test('the chooser: Cancel changes nothing, Save shows the chosen stacks and turns the connection on', async () => {
    const recipes = await backend('stack_create', { new: { name: 'Recipes <b>&amp;</b>', color: 'green', theme: null } });
    await backend('set_general_settings', { patch: { claudeConnection: false } });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'General' }).click();
    const toggle = page.getByRole('switch', { name: 'Let Claude use my notes' });
    await toggle.scrollIntoViewIfNeeded();
    await eventually(async () => (await toggle.getAttribute('aria-checked')) === 'false', 'the switch off');

    await toggle.click();
    const chooser = page.getByRole('dialog', { name: 'Which stacks can Claude see?' });
    await chooser.waitFor();
    await chooser.getByRole('button', { name: 'Cancel' }).click();
    await chooser.waitFor({ state: 'detached' });
    assert.equal(await connection(), false);

    await toggle.click();
    await chooser.waitFor();
    assert.ok(await chooser.getByText('Recipes <b>&amp;</b>').isVisible(), 'a stack name shows as text');
    await chooser.getByRole('checkbox', { name: 'Recipes <b>&amp;</b>' }).check();
    await shotBoth(host, page, shots, 'claude-chooser');
    assert.deepEqual(await seriousFindings(page), []);
    await chooser.getByRole('button', { name: 'Save' }).click();
    await chooser.waitFor({ state: 'detached' });
    await eventually(connection, 'the connection on');
    assert.equal((await flags())['Recipes <b>&amp;</b>'], true);
    assert.ok(recipes.id);
  });

  test('the block shows what Claude sees, when it last asked, and the command for Claude Code', async () => {
    const stacks = await backend('stack_list', { includeArchived: false });
    const visible = stacks.filter((s) => s.claude).length;
    await row(`Claude can see ${visible} of ${stacks.length} stacks.`).waitFor();
    await page.getByText(/^Claude last asked (just now|\d+ minutes? ago)\.$/).waitFor();
    const command = await backend('claude_code_command');
    assert.equal(await page.getByRole('textbox', { name: 'Command for Claude Code' }).inputValue(), command);
    await page.locator('.claude-setup').scrollIntoViewIfNeeded();
    await shotBoth(host, page, shots, 'claude-setup');
    assert.deepEqual(await seriousFindings(page), []);
  });

  test('a stack shown to Claude elsewhere during the choice keeps the chooser open and the connection off', async () => {
    const toggle = page.getByRole('switch', { name: 'Let Claude use my notes' });
    await toggle.click();
    await eventually(async () => (await connection()) === false, 'the connection off');
    const work = await backend('stack_create', { new: { name: 'Work', color: null, theme: null } });
    await toggle.click();
    const chooser = page.getByRole('dialog', { name: 'Which stacks can Claude see?' });
    await chooser.waitFor();
    await backend('stack_update', { id: work.id, patch: { claude: true } });
    await chooser.getByRole('button', { name: 'Save' }).click();
    await chooser.getByText('A stack was shown to Claude elsewhere while you chose. Check the list again.').waitFor();
    assert.equal(await chooser.getByRole('checkbox', { name: 'Work' }).isChecked(), false);
    assert.equal(await connection(), false);
    await chooser.getByRole('button', { name: 'Cancel' }).click();
    await chooser.waitFor({ state: 'detached' });
    assert.equal(await connection(), false);
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('role') === 'switch'), 'the focus back on the switch');
  });
});

describe('the Keys and About pages', () => {
  test('Keys follows the settings; About shows the version and opens the tip page through the opener', async () => {
    await page.locator('.snav').getByRole('button', { name: 'Keys' }).click();
    await page.getByRole('heading', { name: 'Keys', level: 1 }).waitFor();
    const finishing = page.getByRole('list', { name: 'The key that finishes' });
    const enterPops = (await backend('general_settings')).enterPops;
    assert.equal(await finishing.locator('li').first().locator('kbd').allInnerTexts().then((k) => k.join('+')), enterPops ? 'Enter' : 'Shift+Enter');
    await shotBoth(host, page, shots, 'settings-keys');
    assert.deepEqual(await seriousFindings(page), []);

    await page.locator('.snav').getByRole('button', { name: 'About' }).click();
    await page.getByRole('heading', { name: 'About', level: 1 }).waitFor();
    const version = await backend('app_version');
    await page.locator('.about-version', { hasText: String(version) }).waitFor();
    await page.getByRole('button', { name: 'Buy me a coffee' }).click();
    const opened = async () => JSON.parse((await host.request('GET', '/control/opened')).text);
    const tip = await eventually(async () => (await opened()).find((o) => o.url.startsWith('https://')), 'the tip page opened');
    assert.equal(tip.window, 'main');
    await shotBoth(host, page, shots, 'settings-about');
    assert.deepEqual(await seriousFindings(page), []);
  });
});
