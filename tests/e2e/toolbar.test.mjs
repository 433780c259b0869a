// The formatting toolbar in Chromium through the test host: formatting the
// capture box and a note being edited, checked in the store; the groups
// moving into More as the window narrows and back as it widens; hidden
// tools; the popovers and their keys; the size field; and the font list
// joined with the families a private fontconfig set-up installs.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually, startBrowser, startHost } from './harness.mjs';
import { seriousFindings, shotBoth } from './looks.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const SOURCE_FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
const INSTALLED = ['Quillory Test Sans', 'Zeta Grotesk'];
const session = {};
let host;
let page;
let fontsDir;

const backend = (command, args) => backendCall(host, command, args);
const toolbar = () => page.locator('#toolbar');
const tool = (label) => toolbar().locator(`[aria-label="${label}"]`);
const capture = () => page.locator('#captureField');
const card = (id) => page.locator(`#stack-panel article[data-id="${id}"]`);
const popover = () => page.locator('.window > .popover');

// A fonts folder of copies of one font, each given a family name as fontconfig scans it.
function privateFonts() {
  const dir = mkdtempSync(path.join(tmpdir(), 'quillory-e2e-fonts-'));
  mkdirSync(path.join(dir, 'fonts'));
  let rules = '';
  INSTALLED.forEach((family, i) => {
    const file = path.join(dir, 'fonts', `f${i}.ttf`);
    copyFileSync(SOURCE_FONT, file);
    rules += `<match target="scan"><test name="file"><string>${file}</string></test>` +
      `<edit name="family" mode="assign_replace"><string>${family}</string></edit></match>`;
  });
  writeFileSync(path.join(dir, 'fonts.conf'), `<?xml version="1.0"?><fontconfig><dir>${path.join(dir, 'fonts')}</dir>` +
    `<cachedir>${path.join(dir, 'cache')}</cachedir>${rules}</fontconfig>`);
  return dir;
}

async function currentStack() {
  const general = await backend('general_settings');
  return general.currentStack ?? (await backend('stack_list', { includeArchived: false }))[0].id;
}

// The newest note of the open stack, or null while the stack has none (the
// first pop may not be in yet).
async function newestNote() {
  const index = await backend('stream_index', { query: { stackId: await currentStack(), filter: 'all', sort: 'newest', tag: null } });
  if (index.rows.length === 0) return null;
  const [note] = await backend('notes_by_ids', { ids: [index.rows[0].id] });
  return note;
}

// Pops what is in the capture box and answers the stored note's HTML.
async function popCapture(text) {
  await capture().click();
  await page.keyboard.press('Shift+Enter');
  return eventually(async () => {
    const note = await newestNote();
    return note?.body.plainText.includes(text) ? note.body.html : null;
  }, `the popped note “${text}”`);
}

async function newNote(html) {
  const note = await backend('note_create', {
    stackId: await currentStack(), new: { html, color: null, kind: null, dueAt: null, createdAt: null, hashtags: false },
  });
  await card(note.id).waitFor();
  return note.id;
}

async function editCard(id) {
  await card(id).locator('.card-body p').first().dblclick();
  await card(id).locator('.ProseMirror').waitFor();
}

async function endEdit(id) {
  await page.keyboard.press('Escape');
  await eventually(async () => (await card(id).locator('.ProseMirror').count()) === 0, 'the edit to end');
}

// The editor takes focus on the next frame.
const focusInBox = (what) => eventually(async () => (await page.evaluate(() => document.activeElement?.id)) === 'captureField', what);
const shownGroups = () => toolbar().locator('.tgroup:not([hidden])').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));

before(async () => {
  mkdirSync(shots, { recursive: true });
  if (existsSync(SOURCE_FONT)) {
    fontsDir = privateFonts();
    process.env.FONTCONFIG_FILE = path.join(fontsDir, 'fonts.conf');
  }
  // Only the back end sees the private fonts; the browser keeps the system's.
  session.host = await startHost(process.env.QUILLORY_TESTHOST);
  delete process.env.FONTCONFIG_FILE;
  session.browser = await startBrowser(session.host);
  session.main = await session.browser.openWindow('main');
  ({ host } = session);
  ({ page } = session.main);
  await page.setViewportSize({ width: 1400, height: 760 });
  await page.locator('.tab.is-active').waitFor({ timeout: 20000 });
  await toolbar().waitFor();
});

after(async () => {
  await closeMainWindow(session);
  if (fontsDir) rmSync(fontsDir, { recursive: true, force: true });
});

describe('the formatting toolbar', () => {
  test('is idle without an editor and formats the capture box: marks, size field and clear', async () => {
    // The window opens with focus in the capture box; with focus nowhere the toolbar idles.
    await page.evaluate(() => document.activeElement?.blur());
    await eventually(async () => /is-idle/.test(await toolbar().getAttribute('class')), 'the idle toolbar');
    assert.equal(await page.locator('#tstatus').innerText(), 'Click a note or the capture box to format');
    assert.equal(await tool('Bold').getAttribute('aria-disabled'), 'true');
    await capture().click();
    await eventually(async () => (await page.locator('#tstatus').innerText()) === 'Formatting the capture box', 'the capture label');
    assert.doesNotMatch(await toolbar().getAttribute('class'), /is-idle/);
    await shotBoth(host, page, shots, 'toolbar-wide');
    assert.deepEqual(await seriousFindings(page), []);

    await page.keyboard.type('Size two hundred');
    await page.keyboard.press('Control+A');
    await tool('Bold').click();
    assert.equal(await tool('Bold').getAttribute('aria-pressed'), 'true');
    const size = tool('Font size in pixels');
    for (const [typed, shown] of [['200', '96'], ['3', '6']]) {
      await size.fill(typed);
      await size.press('Enter');
      await eventually(async () => (await size.inputValue()) === shown, `the size field showing ${shown} after “${typed}”`);
    }
    // An empty entry changes nothing; Escape drops it and the field shows the size again.
    await size.fill('');
    await size.press('Enter');
    await size.press('Escape');
    assert.equal(await size.inputValue(), '6');
    await focusInBox('Escape to go back to the box');
    await size.fill('96');
    await size.press('Enter');
    // The size and the bold stay on the selection while the toolbar is used.
    assert.equal(await tool('Bold').getAttribute('aria-pressed'), 'true');
    const html = await popCapture('Size two hundred');
    assert.match(html, /<strong>.*font-size: 96px.*Size two hundred|font-size: 96px.*<strong>/s);

    await capture().click();
    await page.keyboard.type('Clear me');
    await page.keyboard.press('Control+A');
    await tool('Italic').click();
    await tool('Clear formatting').click();
    assert.equal(await tool('Italic').getAttribute('aria-pressed'), 'false');
    assert.doesNotMatch(await popCapture('Clear me'), /<em>/);
  });

  test('offers the installed fonts with the bundled ones and marks a face this PC lacks', async () => {
    const face = tool('Font face');
    await capture().click();
    const names = await face.locator('option').evaluateAll((els) => els.map((e) => e.textContent));
    if (fontsDir) for (const name of INSTALLED) assert.ok(names.includes(name), `${name} is offered`);
    for (const name of ['Inter', 'Kalam', 'Press Start 2P']) assert.ok(names.includes(name), `${name} is offered`);
    assert.equal(names[0], 'Default');
    const choices = names.slice(1);
    assert.deepEqual(choices, [...choices].sort((a, b) => a.localeCompare(b)));

    await page.keyboard.type('In another face');
    await page.keyboard.press('Control+A');
    const wanted = fontsDir ? INSTALLED[0] : 'Kalam';
    await face.selectOption({ label: wanted });
    assert.match(await popCapture('In another face'), new RegExp(`font-family: (&quot;|")${wanted}(&quot;|"), sans-serif`));

    const id = await newNote('<p><span style="font-family: &quot;Segoe UI&quot;, sans-serif">Old face</span></p>');
    await editCard(id);
    await page.keyboard.press('End');
    await eventually(async () => (await face.locator('option:checked').textContent()) === 'Segoe UI — not installed', 'the missing face');
    assert.equal(await face.getAttribute('title'), 'Not installed on this PC; the note uses a fallback font.');
    await endEdit(id);
  });

  test('moves groups into More as the window narrows and back as it widens', async () => {
    await capture().click();
    const all = ['History', 'Font', 'Text', 'Lists', 'Insert', 'Color'];
    assert.deepEqual(await shownGroups(), all);
    assert.equal(await page.locator('#toolbarMore').count(), 0);
    await page.setViewportSize({ width: 760, height: 760 });
    await eventually(async () => (await shownGroups()).length < all.length, 'groups to move into More');
    const shown = await shownGroups();
    assert.deepEqual(shown, all.slice(0, shown.length), 'groups leave from the end');
    // What is shown fits: the More button ends inside the toolbar.
    const [barRight, moreRight] = await page.evaluate(() => [
      document.querySelector('#toolbar').getBoundingClientRect().right, document.querySelector('#toolbarMore').getBoundingClientRect().right]);
    assert.ok(moreRight <= barRight, `More at ${moreRight} inside ${barRight}`);

    await page.locator('#toolbarMore').click();
    const menu = page.locator('#toolbarMoreMenu');
    await menu.waitFor();
    assert.equal(await page.locator('#toolbarMore').getAttribute('aria-expanded'), 'true');
    assert.equal(await menu.getByRole('menuitem', { name: 'Highlight' }).count(), 1, 'the Color group is in More');
    await shotBoth(host, page, shots, 'toolbar-narrow-more');
    assert.deepEqual(await seriousFindings(page), []);
    // The hidden groups' toggles are check items; choosing one runs it and closes the menu.
    await menu.getByRole('menuitemcheckbox', { name: 'Quote' }).click();
    await eventually(async () => (await menu.count()) === 0, 'the More menu to close');
    await page.locator('#toolbarMore').click();
    const quote = page.locator('#toolbarMoreMenu').getByRole('menuitemcheckbox', { name: 'Quote' });
    assert.equal(await quote.getAttribute('aria-checked'), 'true');
    await quote.click();
    await eventually(async () => (await menu.count()) === 0, 'the More menu to close again');
    await page.locator('#toolbarMore').click();
    await menu.waitFor();

    await page.setViewportSize({ width: 1400, height: 760 });
    await eventually(async () => (await shownGroups()).length === all.length, 'every group back');
    assert.equal(await page.locator('#toolbarMore').count(), 0);
    assert.equal(await menu.count(), 0, 'the More menu closed');
  });

  test('leaves out hidden tools and drops a group only when all of it is hidden', async () => {
    const hide = async (tools, visible = false) => {
      for (const t of tools) await backend('set_editor_preferences', { patch: { tool: t, visible } });
    };
    const font = ['face', 'textStyle', 'smaller', 'size', 'larger'];
    await hide(font.slice(0, 4));
    await eventually(async () => (await toolbar().locator('[aria-label="Font"] > *').count()) === 1, 'one font control left');
    assert.equal(await tool('Larger text').count(), 1);
    await hide(['larger', 'bold']);
    // Each change is read again on its own event, so the two show one after the other.
    await eventually(async () => !(await shownGroups()).includes('Font') && (await tool('Bold').count()) === 0,
      'the Font group and Bold gone');
    assert.equal(await tool('Italic').count(), 1);
    await hide([...font, 'bold'], true);
    await eventually(async () => (await tool('Bold').count()) === 1 && (await shownGroups()).includes('Font'), 'the tools back');
  });

  test('popovers: link refusal, colours and alignment by keys, number styles by right click and long press', async () => {
    await capture().click();
    await page.keyboard.type('Linked words');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+Shift+K');
    const address = page.locator('#link-popover-address');
    await address.waitFor();
    await eventually(async () => (await page.evaluate(() => document.activeElement?.id)) === 'link-popover-address', 'the address field focused');
    await address.fill('javascript:alert(1)');
    await page.keyboard.press('Enter');
    await page.locator('#link-popover-problem').waitFor();
    assert.equal(await page.locator('#link-popover-problem').innerText(),
      'That\'s not a web or email address. A link starts with http://, https:// or mailto:.');
    assert.equal(await address.getAttribute('aria-invalid'), 'true');
    await address.pressSequentially('x');
    assert.equal(await page.locator('#link-popover-problem').count(), 0, 'typing clears the problem');
    await address.fill('example.com/page');
    await page.keyboard.press('Enter');
    await eventually(async () => (await address.count()) === 0, 'the link popover to close');

    // Text colour by keys: the current colour has focus, ArrowRight moves, Enter chooses.
    await tool('Text color').click();
    await popover().locator('.colordots').waitFor();
    await eventually(async () => (await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))) === 'No text color', 'the current colour focused');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Red');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Purple', 'wraps to the end');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await eventually(async () => (await popover().count()) === 0, 'the colour popover to close');
    await focusInBox('focus back in the box');

    // Alignment from a key in the toolbar, and the popover's radio item follows it.
    await tool('Alignment').focus();
    await page.keyboard.press('Control+Shift+E');
    await tool('Alignment').click();
    await popover().getByRole('menuitemradio', { name: 'Center (Ctrl+Shift+E)' }).waitFor();
    assert.equal(await popover().getByRole('menuitemradio', { name: 'Center (Ctrl+Shift+E)' }).getAttribute('aria-checked'), 'true');
    await eventually(async () => (await page.evaluate(() => document.activeElement?.getAttribute('aria-checked'))) === 'true', 'focus on the checked item');
    await page.keyboard.press('Escape');
    await eventually(async () => (await popover().count()) === 0, 'Escape to close');
    const html = await popCapture('Linked words');
    assert.match(html, /<a href="https:\/\/example\.com\/page">/);
    assert.match(html, /tc-red/);
    assert.match(html, /text-align: center/);
    assert.doesNotMatch(html, /javascript/);

    // Number styles: a right click opens them; a long press opens them and its click does not toggle the list.
    await capture().click();
    await page.keyboard.type('Listed');
    await tool('Numbered list').click({ button: 'right' });
    await popover().getByRole('menu', { name: 'Number styles' }).waitFor();
    await page.keyboard.press('Escape');
    const box = await tool('Numbered list').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await popover().getByRole('menu', { name: 'Number styles' }).waitFor();
    await page.mouse.up();
    assert.equal(await tool('Numbered list').getAttribute('aria-pressed'), 'false', 'the long press did not toggle');
    await popover().getByRole('menuitemcheckbox', { name: 'Roman numbers I, II, III' }).click();
    assert.equal(await tool('Numbered list').getAttribute('aria-pressed'), 'true');
    assert.match(await popCapture('Listed'), /<ol class="list-roman">/);
  });

  test('a card being edited looks edited, the toolbar formats it, and another note closes a popover', async () => {
    const first = await newNote('<p>First card to edit</p>');
    const second = await newNote('<p>Second card</p>');
    await editCard(first);
    assert.match(await card(first).getAttribute('class'), /is-editing/);
    await eventually(async () => (await page.locator('#tstatus').innerText()) === 'Editing a note', 'the card label');
    await page.keyboard.press('Control+A');
    await tool('Underline').click();
    await eventually(async () => /<u>First card to edit<\/u>/.test((await backend('note_get', { id: first })).body.html), 'the underline saved');
    await shotBoth(host, page, shots, 'toolbar-card-editing');
    assert.deepEqual(await seriousFindings(page), []);

    await tool('Highlight').click();
    await popover().locator('.colordots').waitFor();
    await card(second).locator('.card-body p').dblclick();
    await card(second).locator('.ProseMirror').waitFor();
    await eventually(async () => (await popover().count()) === 0, 'the popover to close with the other note');
    await endEdit(second);
  });

  test('the Editor page offers the same faces as the default and saves the choice', async () => {
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Editor' }).click();
    const face = page.getByRole('combobox', { name: 'Default font face' });
    await eventually(async () => !(await face.isDisabled()), 'the preferences read');
    const names = await face.locator('option').evaluateAll((els) => els.map((e) => e.textContent));
    if (fontsDir) assert.ok(names.includes(INSTALLED[1]), 'an installed family is offered');
    assert.ok(names.includes('Fredoka'));
    await face.selectOption({ label: 'Fredoka' });
    await eventually(async () => (await backend('editor_preferences')).fontFace === '"Fredoka", sans-serif', 'the face saved');
    await shotBoth(host, page, shots, 'toolbar-settings-editor');
    assert.deepEqual(await seriousFindings(page), []);
    await face.selectOption({ label: 'Default' });
    await eventually(async () => (await backend('editor_preferences')).fontFace === '', 'the face cleared');
    await page.getByRole('button', { name: 'Back to notes' }).click();
    await toolbar().waitFor();
  });

  test('the roving control is the only one in the tab order and arrows move among the controls', async () => {
    await capture().click();
    const tabbable = await toolbar().locator('[tabindex="0"]').count();
    assert.equal(tabbable, 1);
    await tool('Undo').focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Redo');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Clear formatting', 'wraps');
    assert.equal(await tool('Clear formatting').getAttribute('tabindex'), '0', 'the last focused one is the roving one');
  });

  test('Home and End go to the first and last control from the size field and the lists too, choosing nothing', async () => {
    await capture().click();
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
    const values = () => Promise.all(['Font face', 'Text style', 'Font size in pixels'].map((l) => tool(l).inputValue()));
    const before = await values();
    for (const from of ['Font size in pixels', 'Font face', 'Text style']) {
      for (const [key, to] of [['End', 'Clear formatting'], ['Home', 'Undo']]) {
        await tool(from).focus();
        await page.keyboard.press(key);
        assert.equal(await focused(), to, `${key} from ${from}`);
      }
    }
    assert.deepEqual(await values(), before, 'no list took its first or last entry');
    // The arrows still move the caret inside the size field until it reaches an end.
    await tool('Font size in pixels').focus();
    await tool('Font size in pixels').evaluate((el) => el.setSelectionRange(1, 1));
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focused(), 'Font size in pixels');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focused(), 'Smaller text');
  });
});
