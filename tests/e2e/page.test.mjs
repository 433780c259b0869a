// The note editor and capture box in Chromium through the test host: typing,
// formatting, pasting and popping real notes, checked in the store through
// the back end's own commands; screenshots of what the user sees; and the
// typing figure in a 100 KB note.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventTimings, keystrokes, spread } from './event_timing.mjs';
import { backendCall, startBrowser, startHost } from './harness.mjs';

const executable = process.env.QUILLORY_TESTHOST;
const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
let host;
let browser;
let main;

// A command answered by the back end, as the main window would call it.
const backend = (command, args) => backendCall(host, command, args);

// Every note of the first open stack, newest first, with its body.
async function storedNotes() {
  const [stack] = await backend('stack_list', { includeArchived: false });
  const index = await backend('stream_index', { query: { stackId: stack.id } });
  const ids = index.rows.map((r) => r.id);
  if (ids.length === 0) return [];
  return backend('notes_by_ids', { ids });
}

async function newestNote(countBefore) {
  let notes = [];
  for (let i = 0; i < 50 && notes.length <= countBefore; i++) {
    notes = await storedNotes();
    if (notes.length <= countBefore) await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(notes.length, countBefore + 1, 'one note popped');
  return notes.reduce((a, b) => (a.createdAt >= b.createdAt ? a : b));
}

const field = () => main.page.locator('#captureField');
const capturedHtml = () => main.page.evaluate(() => document.getElementById('captureField').editor.getHTML());

async function clearCapture() {
  await main.page.evaluate(() => document.getElementById('captureField').editor.commands.clearContent(true));
  await field().click();
}

// A paste event carrying the given clipboard items, as the browser sends it.
async function paste(items) {
  await main.page.evaluate(async (list) => {
    const data = new DataTransfer();
    for (const item of list) {
      if (item.file) {
        const bytes = new Uint8Array(item.file.size);
        data.items.add(new File([bytes], item.file.name, { type: item.file.type }));
      } else {
        data.setData(item.type, item.text);
      }
    }
    const target = document.querySelector('#captureField');
    target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, items);
}

async function popAndRead() {
  const before = (await storedNotes()).length;
  await main.page.keyboard.press('Shift+Enter');
  const note = await newestNote(before);
  await main.page.waitForFunction(() => document.getElementById('captureField').editor.isEmpty);
  return note;
}

async function shot(name) {
  await main.page.screenshot({ path: path.join(shots, `${name}.png`) });
}

before(async () => {
  assert.ok(executable, 'QUILLORY_TESTHOST names the test host executable');
  mkdirSync(shots, { recursive: true });
  host = await startHost(executable);
  browser = await startBrowser(host);
  main = await browser.openWindow('main');
  await main.page.setViewportSize({ width: 900, height: 640 });
  await field().waitFor({ timeout: 20000 });
  await main.page.locator('.tab.is-active').waitFor({ timeout: 20000 });
});

after(async () => {
  if (main) assert.deepEqual(main.violations, [], 'no content security policy violations');
  if (browser) await browser.close();
  if (host) assert.equal(await host.stop(), 0, 'the test host ends cleanly');
  console.log(`screenshots: ${shots}`);
});

describe('the capture box', () => {
  test('shows the empty box with its placeholder', async () => {
    await field().click();
    assert.match(await field().getAttribute('data-placeholder'), /^Pop a note… .* Shift\+Enter pops it\.$/);
    assert.match(await field().getAttribute('class'), /is-empty/);
    await shot('capture-empty');
  });

  test('typing rules and shortcuts format a note that pops into the store', async () => {
    const kb = main.page.keyboard;
    await clearCapture();
    await kb.type('## Weekend plan');
    await kb.press('Enter');
    await kb.type("[ ] don't forget \"milk\"");
    await kb.press('Enter');
    await kb.type('eggs -- two dozen...');
    await kb.press('Enter');
    await kb.press('Enter');
    await kb.type('1. call **Sam** today');
    await kb.press('Enter');
    await kb.press('Enter');
    await kb.type('---');
    await kb.press('Enter');
    await kb.type('see https://example.com/plan ');
    await kb.press('Control+b');
    await kb.type('bold');
    await kb.press('Control+b');
    await main.page.waitForSelector('.kindbadge', { timeout: 5000 });
    await shot('capture-formatted');
    const note = await popAndRead();
    const html = note.body.html;
    assert.match(html, /<h2>Weekend plan<\/h2>/);
    assert.match(html, /<ul><li><input type="checkbox"> <p>don’t forget “milk”<\/p><\/li><li><input type="checkbox"> <p>eggs — two dozen…<\/p><\/li><\/ul>/);
    assert.match(html, /<ol><li><p>call <strong>Sam<\/strong> today<\/p><\/li><\/ol>/);
    assert.match(html, /<hr>/);
    assert.match(html, /<a href="https:\/\/example.com\/plan">https:\/\/example.com\/plan<\/a> <strong>bold<\/strong>/);
    assert.equal(note.color, null);
  });

  test('Ctrl+Alt+2 and Ctrl+Shift+E give a centred heading; Ctrl+Alt+2 again a centred paragraph', async () => {
    await clearCapture();
    await main.page.keyboard.type('Title');
    await main.page.keyboard.press('Control+Alt+2');
    await main.page.keyboard.press('Control+Shift+E');
    // The editor writes styles through the style object, which adds the closing semicolon.
    assert.equal(await capturedHtml(), '<h2 style="text-align: center;">Title</h2>');
    await main.page.keyboard.press('Control+Alt+2');
    assert.equal(await capturedHtml(), '<p style="text-align: center;">Title</p>');
  });

  test('Ctrl+Enter inserts nothing: no break, no new block, no line after a code block', async () => {
    for (const html of ['<p>abc</p>', '<ul><li><p>abc</p></li></ul>', '<pre><code>abc</code></pre>']) {
      await main.page.evaluate((content) => {
        const { editor } = document.getElementById('captureField');
        editor.commands.setContent(content, { emitUpdate: true });
        editor.commands.focus('end');
      }, html);
      await main.page.keyboard.press('Control+Enter');
      assert.equal(await capturedHtml(), html, `Ctrl+Enter in ${html}`);
    }
    await clearCapture();
  });

  test('pasted HTML is cleaned before it is stored, and its formats show under the policy', async () => {
    await clearCapture();
    const violationsBefore = main.violations.length;
    await paste([{ type: 'text/html', text:
      '<p>first</p><p style="text-align: right"><span class="tc-red hl-yellow" style="font-size: 24px; font-family: Georgia, serif">Red</span> '
      + '<a href="javascript:alert(1)" onclick="alert(2)">bad</a> <a href="https://ok.example/">good</a></p>'
      + '<script>window.__pwned = 1</script><img src="https://tracker.example/p.png" onerror="alert(3)">'
      + '<ul><li><input type="checkbox" checked> <p>done</p></li></ul>' }]);
    const looks = await main.page.evaluate(() => {
      const span = document.querySelector('#captureField span.tc-red');
      const style = getComputedStyle(span);
      const probe = document.createElement('span');
      probe.style.color = 'var(--tc-red)';
      probe.style.backgroundColor = 'var(--hl-yellow)';
      document.body.append(probe);
      const want = getComputedStyle(probe);
      const out = {
        color: style.color === want.color, background: style.backgroundColor === want.backgroundColor,
        size: style.fontSize, family: style.fontFamily,
        align: getComputedStyle(span.closest('p')).textAlign,
        checked: document.querySelector('#captureField li.task-item input').checked,
        pwned: window.__pwned ?? null,
      };
      probe.remove();
      return out;
    });
    assert.deepEqual(looks, { color: true, background: true, size: '24px', family: 'Georgia, serif', align: 'right', checked: true, pwned: null });
    await shot('capture-pasted-formats');
    // The policy blocked the pasted inline handlers while the clipboard HTML was read; nothing else.
    for (let i = 0; i < 20 && main.violations.length === violationsBefore; i++) await main.page.waitForTimeout(100);
    await main.page.waitForTimeout(200);
    const added = main.violations.splice(violationsBefore);
    assert.ok(added.length > 0 && added.every((v) => v.directive === 'script-src-attr'), JSON.stringify(added));
    const note = await popAndRead();
    const html = note.body.html;
    assert.doesNotMatch(html, /script|onclick|onerror|javascript:|tracker/);
    assert.match(html, /<p>first<\/p><p style="text-align: right;?"><span class="tc-red hl-yellow" style="font-family: Georgia, serif; font-size: 24px">Red<\/span> bad <a href="https:\/\/ok.example\/">good<\/a><\/p>/);
    assert.match(html, /<input type="checkbox" checked="?"?>/);
  });

  test('two pasted lines go through smart paste', async () => {
    await clearCapture();
    await paste([{ type: 'text/plain', text: 'first line\nsecond line' }]);
    await main.page.waitForFunction(() => document.getElementById('captureField').editor.getText().includes('second line'));
    const html = await capturedHtml();
    assert.match(html, /first line/);
    assert.match(html, /second line/);
  });

  test('a paste over the size limit shows the message and pops nothing', async () => {
    await clearCapture();
    const before = (await storedNotes()).length;
    await paste([{ type: 'text/html', text: `<p>${'x'.repeat(1048600)}</p>` }]);
    await main.page.waitForTimeout(400);
    await main.page.keyboard.press('Shift+Enter');
    // The capture area says why under its own box.
    const problem = main.page.locator('.capture-problem[role=alert]');
    await problem.waitFor({ timeout: 10000 });
    assert.ok((await problem.textContent()).trim().length > 0);
    await shot('capture-too-long');
    assert.equal((await storedNotes()).length, before);
  });

  test('pictures of another type or over 25 MB are refused with their message', async () => {
    await clearCapture();
    await paste([{ file: { name: 'a.pdf', type: 'application/pdf', size: 10 } }]);
    const problem = main.page.locator('.capture-problem');
    await problem.waitFor();
    assert.equal(await problem.textContent(), 'A note keeps PNG, JPEG, GIF and WebP pictures, and that file is none of them.');
    await paste([{ file: { name: 'big.png', type: 'image/png', size: 26214401 } }]);
    await main.page.waitForFunction(() => document.querySelector('.capture-problem')?.textContent.startsWith('That picture is over 25 MB'));
    await shot('capture-picture-refused');
    assert.equal(await capturedHtml(), '<p></p>');
  });

  test('a click on a link in a note never navigates the window', async () => {
    await clearCapture();
    await main.page.keyboard.type('go https://example.com/x ');
    const before = main.page.url();
    const pages = browser.context.pages().length;
    await main.page.locator('#captureField a').click({ modifiers: ['Control'] });
    await main.page.locator('#captureField a').click();
    await main.page.waitForTimeout(300);
    assert.equal(main.page.url(), before);
    assert.equal(browser.context.pages().length, pages);
  });

  test('a to-do detection shows its badge; a paper colour goes with the note', async () => {
    await clearCapture();
    await main.page.keyboard.type('[ ] water the plants');
    await main.page.waitForFunction(() => document.querySelector('.kindbadge')?.textContent === 'To-do', null, { timeout: 5000 });
    await main.page.getByRole('radio', { name: 'Green' }).click();
    await shot('capture-todo-green');
    const note = await popAndRead();
    assert.equal(note.color, 'green');
    assert.equal(note.kind, 'todo');
  });

  test('with Enter popping, Shift+Enter is the editor’s Enter: a new to-do, a new list item, a new line in code', async () => {
    const kb = main.page.keyboard;
    await backend('set_general_settings', { patch: { enterPops: true } });
    await main.page.waitForFunction(() => document.getElementById('captureField').dataset.placeholder.endsWith(' Enter pops it.')
      && !document.getElementById('captureField').dataset.placeholder.endsWith('Shift+Enter pops it.'));
    await clearCapture();
    await kb.type('[ ] milk');
    await kb.press('Shift+Enter');
    await kb.type('eggs');
    await kb.press('Shift+Enter');
    await kb.press('Shift+Enter');
    await kb.type('- one');
    await kb.press('Shift+Enter');
    await kb.type('two');
    await kb.press('Shift+Enter');
    await kb.press('Shift+Enter');
    await kb.press('Control+Alt+c');
    await kb.type('x = 1');
    await kb.press('Shift+Enter');
    await kb.type('y = 2');
    await shot('capture-enter-pops-shift-enter');
    const before = (await storedNotes()).length;
    await kb.press('Enter');
    const { html } = (await newestNote(before)).body;
    await backend('set_general_settings', { patch: { enterPops: false } });
    assert.equal(html, '<ul><li><input type="checkbox"> <p>milk</p></li><li><input type="checkbox"> <p>eggs</p></li></ul>'
      + '<ul><li><p>one</p></li><li><p>two</p></li></ul><pre><code>x = 1\ny = 2</code></pre>');
  });

  test('Bold and Italic chosen in the empty box before typing stay beside the default face and size', async () => {
    const kb = main.page.keyboard;
    await backend('set_editor_preferences', { patch: { fontFace: 'Georgia, serif', fontSize: 18 } });
    await main.page.waitForFunction(() => document.getElementById('captureField').editor.state.storedMarks
      ?.some((m) => m.attrs.fontFamily === 'Georgia, serif'));
    await clearCapture();
    await kb.press('Control+b');
    await kb.press('Control+i');
    await field().click();
    await kb.type('Start strong');
    const html = await capturedHtml();
    await backend('set_editor_preferences', { patch: { fontFace: '', fontSize: 15 } });
    await clearCapture();
    assert.equal(html, '<p><span style="font-family: Georgia, serif; font-size: 18px;"><strong><em>Start strong</em></strong></span></p>');
  });

  test('the caret between blocks blinks while the box has the focus and hides without it', async () => {
    await main.page.evaluate(() => document.getElementById('captureField').editor.commands
      .setContent('<table><tbody><tr><td><p>cell</p></td></tr></tbody></table><p></p>', true));
    await field().locator('td p').click();
    // The caret before the table, where no text can go.
    await main.page.evaluate(() => {
      const editor = document.getElementById('captureField').editor;
      const Selection = Object.getPrototypeOf(editor.state.selection.constructor);
      editor.view.dispatch(editor.state.tr.setSelection(Selection.fromJSON(editor.state.doc, { type: 'gapcursor', pos: 0 })));
    });
    const gap = field().locator('.ProseMirror-gapcursor');
    await gap.waitFor({ state: 'attached' });
    const look = () => gap.evaluate((el) => ({ shown: getComputedStyle(el).display, blink: getComputedStyle(el, '::after').animationName }));
    assert.deepEqual(await look(), { shown: 'block', blink: 'editor-gapcursor-blink' });
    await shot('capture-gap-cursor');
    await main.page.locator('.tab.is-active').focus();
    await main.page.waitForFunction(() => !document.getElementById('captureField').classList.contains('ProseMirror-focused'));
    assert.equal((await look()).shown, 'none');
    await clearCapture();
  });
});

describe('a long note', () => {
  test('skips the blocks out of sight, yet its ends and every key stay where the user put them', async () => {
    await clearCapture();
    const body = Array.from({ length: 400 }, (_, i) => `<p>Line ${i} ${Array(8).fill('lorem ipsum dolor sit amet').join(' ')}</p>`).join('');
    await main.page.evaluate((h) => document.getElementById('captureField').editor.commands.setContent(h), body);
    assert.match(await field().getAttribute('class'), /\bis-long\b/);
    const kb = main.page.keyboard;
    await kb.press('Control+Home');
    await kb.type('First. ');
    await kb.press('PageDown');
    await kb.press('Control+End');
    await kb.type(' Last.');
    // The caret's line is drawn inside the box.
    const caret = await main.page.evaluate(() => {
      const box = document.getElementById('captureField').getBoundingClientRect();
      const at = getSelection().getRangeAt(0).getBoundingClientRect();
      return at.height > 0 && at.top >= box.top && at.bottom <= box.bottom;
    });
    assert.ok(caret, 'the caret is in sight');
    await shot('capture-long-note');
    const html = (await popAndRead()).body.html;
    assert.ok(html.startsWith('<p>First. Line 0 lorem'), html.slice(0, 60));
    assert.ok(html.endsWith('sit amet Last.</p>'), html.slice(-60));
    assert.equal(html.match(/<p>/g).length, 400);
    assert.doesNotMatch(await field().getAttribute('class'), /\bis-long\b/);
  });
});

describe('typing figure', () => {
  test('keystrokes in a 100 KB note (reported, not asserted)', async () => {
    await clearCapture();
    const paragraph = `<p>${'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(4)}</p>`;
    const html = paragraph.repeat(Math.ceil(102400 / paragraph.length));
    await main.page.evaluate((h) => document.getElementById('captureField').editor.commands.setContent(h), html);
    const size = await main.page.evaluate(() => new TextEncoder().encode(document.getElementById('captureField').editor.getHTML()).length);
    await main.page.evaluate(() => document.getElementById('captureField').editor.commands.focus('end'));
    const typed = 'the quick brown fox jumps over the lazy dog';
    const records = await eventTimings(main.page, async () => {
      for (const ch of typed) await main.page.keyboard.type(ch);
    });
    const keys = keystrokes(records);
    assert.equal(keys.length, typed.length, 'one record of each key');
    console.log(`figure: keystrokes in a note of ${(size / 1024).toFixed(0)} KB, ${keys.length} keys, Event Timing `
      + `(load ${loadavg()[0].toFixed(2)}, target: handling under 16 ms each)\n`
      + `  input delay:            ${spread(keys.map((k) => k.delay))}\n`
      + `  handling (last handler): ${spread(keys.map((k) => k.handling))}\n`
      + `  to the next paint:       ${spread(keys.map((k) => k.paint))}`);
    const body = await main.page.evaluate(() => document.getElementById('captureField').editor.getText());
    assert.ok(body.endsWith(typed), 'every key reached the note');
    await main.page.evaluate(() => document.getElementById('captureField').editor.commands.clearContent(true));
  });
});
