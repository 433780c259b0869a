// Every built-in theme, light and dark, on one main window in Chromium
// through the test host: cards of every paper colour and of the kinds the
// detection finds, pinned ones (a plain one among them), two sealed ones
// with the Vault locked (one coloured, one plain) and one being edited, under a status bar showing the Pop hotkey's keys; the
// Vault's dialog open over the stream; and the settings screen. One page is
// reused and the theme switched on it, as the appearance hook does. Each
// screen is saved per theme and mode, beside contact sheets of all themes.
// What is asserted: every text, key cap and icon a user meets can be read
// in every theme and mode (contrast.mjs: the accessibility scan's
// colour-contrast rule, and the pixels, which also read what it passes),
// each theme paints its own ground and its cards with the theme's own paper, every
// theme leaves the window's content where it was (no decoration hides the
// stream or the capture box), and nothing the themes draw is fetched from
// anywhere. Then the screens the themes dress beyond the stream, each saved
// and read the same way: the formatting toolbar over a card being edited,
// hovered buttons (the primary, the window's Close, a card's tools, a plain
// pinned card's pressed pin), the settings screen with its Back button, the
// theme tiles in Settings > Appearance, the Pop window with its stack menu
// closed and then open, the window with a file dragged over it, the import
// screen reading and then reviewing a file, and the empty capture box.
// Last the layout's states, which every
// theme must leave standing: select mode with two notes selected (the bulk
// bar, its icons read too; also in an edited copy of comic and of zine,
// worn as installed themes), compact density (the cards' and the capture
// field's line heights and paddings, the Pop window's least height, and
// text on ruled paper on its rules in both densities), the grid view's gaps across and down,
// and an import question answered (the pressed answer differs from the
// unpressed one beside it, in its computed style and in its pixels).
// QUILLORY_LOOKS_THEMES=sticky,jotter limits the run to those themes, and
// QUILLORY_LOOKS_SHARD=K/N to every Nth of them from the Kth (from 0), so that
// N runs share the work side by side; each then names its contact sheets and
// findings after its share, and a share with no theme is skipped.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { closeMainWindow, eased, eventually, openMainWindow } from './harness.mjs';
import { backendCall } from './fixtures.mjs';
import { unreadable } from './contrast.mjs';
import { decodePng } from './png.mjs';

const BUILT_IN = ['basic', 'sticky', 'jotter', 'admiral', 'bubble', 'starship', 'halftone', 'comic', 'terminal', 'blueprint',
  'receipt', 'snapshot', 'chalkboard', 'zine', 'arcade', 'legalpad', 'newsprint', 'frosted', 'torn', 'notepad', 'glassy', 'orbit'];

// The themes to run: all, or those QUILLORY_LOOKS_THEMES names (commas or spaces between them).
function chosenThemes(list) {
  const named = (list ?? '').split(/[\s,]+/).filter(Boolean);
  if (named.length === 0) return BUILT_IN;
  const unknown = named.filter((t) => !BUILT_IN.includes(t));
  if (unknown.length) throw new Error(`QUILLORY_LOOKS_THEMES names no built-in theme ${unknown.join(', ')} (they are ${BUILT_IN.join(', ')})`);
  return BUILT_IN.filter((t) => named.includes(t));
}
// The share of `themes` QUILLORY_LOOKS_SHARD names, and the suffix of the files it writes for its whole share.
function share(themes, wanted) {
  if (!wanted) return { themes, suffix: '' };
  const [, k, n] = /^(\d+)\/([1-9]\d*)$/.exec(wanted) ?? [];
  if (!k || Number(k) >= Number(n)) throw new Error(`QUILLORY_LOOKS_SHARD is K/N with K below N, not ${wanted}`);
  return { themes: themes.filter((_, i) => i % Number(n) === Number(k)), suffix: `-share-${k}-of-${n}` };
}
const { themes: THEMES, suffix: SHARE } = share(chosenThemes(process.env.QUILLORY_LOOKS_THEMES), process.env.QUILLORY_LOOKS_SHARD);
const MODES = ['light', 'dark'];
const COLORS = ['yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray'];
const out = path.join(process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots'), 'themes');

const session = {};
let host;
let page;
const requested = [];
const backend = (command, args) => backendCall(host, command, args);
const card = (id) => page.locator(`article.card[data-id="${id}"]`);
let files;
let claudeFolder;
const drag = (type, paths) => host.request('POST', '/control/drag', { type, paths, position: null });

async function wear(theme, mode, on = page) {
  await on.evaluate(([t, m]) => {
    document.body.dataset.theme = t;
    document.body.dataset.mode = m;
    document.documentElement.style.colorScheme = m;
  }, [theme, mode]);
  // Colours and shadows ease over the theme's motion time.
  await eased(on);
}

// Shoots `view` in every theme and mode; each of `parts` (name: clip) is
// shot too from the same theme, a closer look at one region of the window.
// `enterMode` runs before each mode's themes. With `read` ({scope, skip},
// see contrast.mjs) what cannot be read in each theme and mode is added to
// `unread`. Answers the files by view or part name, then by theme and mode.
async function shoot(view, parts = {}, enterMode = async () => {}, read = null, on = page) {
  const files = { [view]: {} };
  for (const part of Object.keys(parts)) files[part] = {};
  for (const mode of MODES) {
    await enterMode(mode);
    for (const theme of THEMES) {
      // A page just opened can still put on its stored theme after the
      // first one is worn: the shots are taken again until the theme held.
      for (let tries = 1; ; tries++) {
        await wear(theme, mode, on);
        for (const [name, clip] of [[view, undefined], ...Object.entries(parts)]) {
          const file = path.join(out, `${theme}-${mode}-${name}.png`);
          await on.screenshot({ path: file, clip });
          files[name][`${theme}-${mode}`] = file;
        }
        const found = read ? await unreadable(on, { screen: `${theme} ${mode} ${view}`, ...read }) : [];
        const held = await on.evaluate(([t, m]) => document.body.dataset.theme === t && document.body.dataset.mode === m, [theme, mode]);
        if (held || tries === 3) {
          unread.push(...found, ...(held ? [] : [`${theme} ${mode} ${view}: the page did not keep the theme worn`]));
          break;
        }
      }
    }
  }
  return files;
}

// What could not be read on the screens shot so far; each test asserts it
// has added nothing.
const unread = [];
function assertReadable(what) {
  const found = unread.splice(0);
  assert.deepEqual(found, [], `${what}: ${found.length} marks below their contrast:\n${found.join('\n')}`);
}

// The theme's own rules for the layout's states (the page's top cascade
// layer) that do not take effect on the page as it is: for each element
// such a rule of the worn theme matches, each property it declares is set
// inline to the declared value, and the computed value must not move. A
// rule for a hovered control (a pressed pin, a toolbar button out of use)
// is read with the pointer over the first shown control it is for.
async function ownStatesLost(on = page) {
  const lost = await on.evaluate(readOwnStates, { hovered: null });
  const hovered = await on.evaluate(readOwnStates, { hovered: 'mark' });
  for (const { probe, rule, part } of hovered) {
    const target = on.locator(`[data-looks-probe="${probe}"]`);
    await target.hover({ force: true, timeout: 5000 }).catch(() => {});
    const now = await on.evaluate(readOwnStates, { hovered: { probe, rule, part } });
    lost.push(...(now ?? [`${await on.evaluate(() => `${document.body.dataset.theme} ${document.body.dataset.mode}`)}: the pointer could not be put over the control of ${part.slice(0, 90)}`]));
  }
  await on.evaluate(() => document.querySelectorAll('[data-looks-probe]').forEach((el) => el.removeAttribute('data-looks-probe')));
  if (hovered.length) await on.mouse.move(1, 1);
  return [...new Set(lost)];
}

// In the page. With `hovered` null: what the worn theme's state rules for
// no hovered control lose. With 'mark': each hover rule's first shown
// control, marked with a probe, as {probe, rule, part}. With one of those:
// what that rule loses on its control, now under the pointer (null when the
// control is not hovered).
function readOwnStates({ hovered }) {
  const theme = document.body.dataset.theme;
  const rules = [];
  const walk = (list) => {
    for (const rule of list) {
      if (rule instanceof CSSLayerBlockRule && rule.name === 'quillory-theme-states') rules.push(...[...rule.cssRules].filter((r) => r instanceof CSSStyleRule));
      else if (rule.cssRules) walk(rule.cssRules);
    }
  };
  for (const sheet of document.styleSheets) walk(sheet.cssRules);
  const own = rules.filter((r) => r.selectorText.startsWith(`[data-theme="${theme}"]`));
  // A selector list's selectors, cut at the commas outside brackets.
  const parts = (text) => text.split(/,(?![^(]*\))/).map((t) => t.trim());
  const HOVER = /:hover(?![\w-])/;
  const unhovered = (part) => part.replace(new RegExp(HOVER.source, 'g'), '');
  const lostOn = (rule, el) => {
    const out = [];
    // Without transitions, so that the computed value is the one set, not one on its way.
    const inline = el.getAttribute('style');
    // As declared (a shorthand whose value holds a var() has no longhands to read back).
    const declared = rule.style.cssText.split(/;(?![^(]*\))/).map((d) => d.split(/:(.*)/s).map((t) => t?.trim()));
    for (const [name, value] of declared) {
      if (!name || !value || name.startsWith('--')) continue;
      el.style.setProperty('transition', 'none', 'important');
      const now = getComputedStyle(el).getPropertyValue(name);
      el.style.setProperty(name, value);
      const meant = getComputedStyle(el).getPropertyValue(name);
      if (inline === null) el.removeAttribute('style');
      else el.setAttribute('style', inline);
      if (now !== meant) out.push(`${theme} ${document.body.dataset.mode}: ${rule.selectorText.slice(0, 90)} gives ${name} ${meant}, the page shows ${now}`);
    }
    return out;
  };
  if (hovered && hovered !== 'mark') {
    const el = document.querySelector(`[data-looks-probe="${hovered.probe}"]`);
    if (!el?.matches(hovered.part)) return null;
    return lostOn(own[hovered.rule], el);
  }
  if (hovered === 'mark') {
    const marked = [];
    own.forEach((rule, index) => {
      for (const part of parts(rule.selectorText).filter((t) => HOVER.test(t))) {
        const shown = [...document.querySelectorAll(unhovered(part))].find((el) => el.getClientRects().length > 0 && !el.closest('[hidden]')
          // A control the pointer passes through (an idle toolbar's) is never hovered.
          && getComputedStyle(el).pointerEvents !== 'none');
        if (!shown) continue;
        const probe = String(marked.length);
        shown.setAttribute('data-looks-probe', probe);
        marked.push({ probe, rule: index, part });
      }
    });
    return marked;
  }
  const lost = [];
  for (const rule of own) for (const el of document.querySelectorAll(rule.selectorText)) lost.push(...lostOn(rule, el));
  return lost;
}

// The themes whose paper is ruled: the text of a card of several paragraphs
// and the capture field's sit on the rules.
const RULED = { legalpad: ['card', '.capture-field'] };

// How the first element of `selector` leaves its text off its ruled lines:
// with the text hidden, the rules are read down the middle of its content
// as the rows darker than the paper; each line of text (of the element's
// line height, from the top of its content) must end on a rule, and each
// block of text in it (paragraph, heading, list item, code) must start on a
// line and be whole lines high, so that no space between blocks moves the
// lines after it off their rules.

// offTheRules in `theme` and `mode`, read again while the page put its stored
// theme back on over the worn one (as it does once after a settings change).
async function offTheRulesWorn(on, selector, theme, mode) {
  for (let tries = 1; ; tries++) {
    await wear(theme, mode, on);
    const problems = await offTheRules(on, selector);
    const held = await on.evaluate(([t, m]) => document.body.dataset.theme === t && document.body.dataset.mode === m, [theme, mode]);
    if (held) return problems;
    if (tries === 3) return [...problems, 'the page did not keep the theme worn'];
  }
}

async function offTheRules(on, selector) {
  const box = await on.evaluate((sel) => {
    const el = document.querySelector(sel);
    el.scrollIntoView({ block: 'nearest' });
    const style = getComputedStyle(el);
    const r = el.getBoundingClientRect();
    const top = r.top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop);
    const bottom = r.bottom - parseFloat(style.borderBottomWidth) - parseFloat(style.paddingBottom);
    document.head.append(Object.assign(document.createElement('style'), { id: 'quillory-blank-rules', textContent: `${sel}, ${sel} *, ${sel}::before { -webkit-text-fill-color: transparent !important; color: transparent !important; caret-color: transparent !important; }`
      + `${sel} * { background: transparent !important; border-color: transparent !important; }` }));
    const line = parseFloat(style.lineHeight);
    // Where each block of text lies, in lines from the top of the content.
    const blocks = [...el.querySelectorAll('p, h1, h2, h3, pre, li:not(:has(p))')].map((block) => {
      const at = block.getBoundingClientRect();
      return { what: `${block.tagName.toLowerCase()} “${block.textContent.slice(0, 24)}”`, from: (at.top - top) / line, lines: at.height / line };
    });
    return { x: Math.round(r.left + r.width / 2), y: Math.floor(r.top), height: Math.ceil(r.bottom) - Math.floor(r.top), top, bottom, line, blocks };
  }, selector);
  const png = decodePng(await on.screenshot({ clip: { x: box.x, y: box.y, width: 1, height: box.height } }));
  await on.evaluate(() => document.getElementById('quillory-blank-rules')?.remove());
  // The paper: the lightest row; a rule row is clearly darker than it.
  const light = (y) => png.rgb(0, y).reduce((a, v) => a + v, 0);
  const paper = Math.max(...Array.from({ length: png.height }, (_, y) => light(y)));
  const dark = [];
  for (let y = 0; y < png.height; y++) dark.push(paper - light(y));
  // Each rule's middle, its rows weighted by how dark they are.
  const rules = [];
  for (let y = 0; y < png.height; y++) {
    if (dark[y] < 12) continue;
    let weight = 0;
    let sum = 0;
    for (; y < png.height && dark[y] >= 6; y++) { weight += dark[y]; sum += dark[y] * (y + 0.5); }
    rules.push(box.y + sum / weight);
  }
  const problems = [];
  const whole = (lines) => Math.abs(lines - Math.round(lines)) * box.line <= 0.3;
  for (const { what, from, lines } of box.blocks) {
    if (!whole(from) || !whole(lines)) problems.push(`${what} starts ${from.toFixed(2)} lines down and is ${lines.toFixed(2)} lines high`);
  }
  // Its first line even when the field's content is not quite a line high.
  const count = Math.max(1, Math.floor((box.bottom - box.top) / box.line + 0.01));
  for (let k = 1; k <= count; k++) {
    const end = box.top + k * box.line;
    if (!rules.some((y) => Math.abs(y - (end - 0.5)) <= 1.2)) problems.push(`line ${k} ends at ${end.toFixed(2)}px with no rule there (rules at ${rules.map((y) => y.toFixed(1)).join(', ')})`);
  }
  return problems;
}

// How the arc that the `pseudo` element of the first `host`, scrolled into view, draws
// strays from the top of an ellipse 120% as wide and 360% as high as the
// element's band, centred on it: the band is shot with the arc and without,
// and in each column the difference's middle must lie on the ellipse's line,
// 1.5px thick inside its edge. A day head's arc is the band just before its
// count; a card's trace is placed by its own offsets.
async function arcOffTheEllipse(host, pseudo) {
  const band = await page.evaluate(([sel, which]) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    el.scrollIntoView({ block: 'center' });
    const r = el.getBoundingClientRect();
    const s = getComputedStyle(el);
    const p = getComputedStyle(el, which);
    const width = parseFloat(p.width);
    const height = parseFloat(p.height);
    if (p.position === 'absolute') {
      const left = r.left + parseFloat(s.borderLeftWidth) + parseFloat(p.left);
      return { left, right: left + width, top: r.top + parseFloat(s.borderTopWidth) + parseFloat(p.top), height };
    }
    const right = el.querySelector('.dayhead-count').getBoundingClientRect().left - parseFloat(s.columnGap);
    const bottom = r.bottom - parseFloat(s.borderBottomWidth) - parseFloat(s.paddingBottom);
    return { left: right - width, right, top: bottom - height, height };
  }, [host, pseudo]);
  if (!band) return [`no ${host} in the stream`];
  const clip = { x: Math.floor(band.left) - 2, y: Math.floor(band.top) - 2, width: Math.ceil(band.right - band.left) + 4, height: Math.ceil(band.height) + 4 };
  // A card's actions, shown while it has the focus, lie over the trace's right end: they stay out of both shots.
  const hide = (id, css) => page.evaluate(([i, text]) => document.head.append(Object.assign(document.createElement('style'), { id: i, textContent: text })), [id, css]);
  await hide('quillory-no-actions', `${host} .card-actions { visibility: hidden !important; }`);
  const shown = decodePng(await page.screenshot({ clip }));
  await hide('quillory-no-arc', `${host}${pseudo} { visibility: hidden !important; }`);
  const hidden = decodePng(await page.screenshot({ clip }));
  await page.evaluate(() => ['quillory-no-arc', 'quillory-no-actions'].forEach((id) => document.getElementById(id)?.remove()));
  const rx = 0.6 * (band.right - band.left);
  const ry = 1.8 * band.height;
  const middle = (band.left + band.right) / 2;
  const problems = [];
  for (let i = 0; i < clip.width; i++) {
    const x = clip.x + i + 0.5;
    if (x < band.left + 1 || x > band.right - 1) continue;
    let weight = 0;
    let sum = 0;
    for (let j = 0; j < clip.height; j++) {
      const d = shown.rgb(i, j).reduce((a, v, k) => a + Math.abs(v - hidden.rgb(i, j)[k]), 0);
      weight += d;
      sum += d * (clip.y + j + 0.5);
    }
    const want = band.top + ry - ry * Math.sqrt(1 - ((x - middle) / rx) ** 2) + 0.75;
    if (weight < 20) problems.push(`nothing drawn at x ${x}`);
    else if (Math.abs(sum / weight - want) > 0.5) problems.push(`at x ${x} the line is ${(sum / weight - band.top).toFixed(2)}px down, not ${(want - band.top).toFixed(2)}px`);
  }
  return problems.slice(0, 8);
}

// The themes whose edited copies are read too, as a user who edited one wears it.
const COPIED = ['comic', 'zine'];

// Saves a copy of built-in `theme` through the theme editor's commands and
// wears it as the app's theme; answers the copy's id.
async function wearCopyOf(theme) {
  const copy = `${theme}-copy`;
  const source = await backend('theme_edit_begin', { id: theme });
  await backend('theme_edit_save', { ticket: source.ticket, manifest: { ...source.manifest, name: `${source.manifest.name} copy` }, newId: copy });
  await backend('set_appearance_settings', { patch: { theme: copy } });
  await page.waitForFunction((id) => document.body.dataset.theme === id
    && document.getElementById('quillory-installed-themes')?.textContent.includes(`[data-theme="${id}"]`), copy);
  return copy;
}

// The window's full width from the top of `top` to the bottom of `bottom`, `margin` px around.
async function band(top, bottom, margin = 8) {
  const a = await page.locator(top).boundingBox();
  const b = await page.locator(bottom).boundingBox();
  const y = Math.max(0, a.y - margin);
  return { x: 0, y, width: page.viewportSize().width, height: b.y + b.height + margin - y };
}

// One picture of every theme's screen per mode, to look at side by side. The
// sheets share one page of their own: a new page starts a new renderer.
let sheet;
async function contactSheets(files, view, columns = 4) {
  sheet ??= await page.context().newPage();
  for (const mode of MODES) {
    const cells = THEMES.map((t) => `<figure><img src="data:image/png;base64,${readFileSync(files[`${t}-${mode}`]).toString('base64')}">` +
      `<figcaption>${t}</figcaption></figure>`).join('');
    // As tall as its pictures: the full-page shot grows to fit them.
    await sheet.setViewportSize({ width: 1600, height: 100 });
    await sheet.setContent(`<style>body{margin:0;background:#888;font:14px sans-serif}main{display:grid;grid-template-columns:repeat(${columns},1fr);gap:6px;padding:6px}
      figure{margin:0}img{width:100%;display:block}figcaption{color:#fff;padding:2px 4px}</style><main>${cells}</main>`);
    await sheet.screenshot({ path: path.join(out, `sheet-${view}-${mode}${SHARE}.png`), fullPage: true });
  }
}

before(async () => {
  if (THEMES.length === 0) return;
  mkdirSync(out, { recursive: true });
  // A Claude socket folder makes the main window count as shown, which the theme editor asks.
  claudeFolder = mkdtempSync(path.join(tmpdir(), 'quillory-looks-claude-'));
  ({ host, page } = await openMainWindow(session, { width: 1180, height: 760 }, (p) => p.on('request', (r) => requested.push(r.url())),
    ['--claude-socket', claudeFolder]));
  const [{ id: stackId }] = await backend('stack_list', { includeArchived: false });
  // A second stack, for the Pop window's stack menu.
  await backend('stack_create', { new: { name: 'Work', color: 'blue', theme: null } });
  // The notes are written yesterday at clock times among the widest a clock
  // shows ("12:00 AM", "10:48 PM"), one after another in the order made, so
  // that what a card's time box must hold does not hang on the hour the test runs.
  const clocks = [0, 10, 11, 12, 22, 23].flatMap((hour) => [0, 8, 48, 58].map((minute) => [hour, minute]));
  const yesterday = new Date();
  yesterday.setDate(yesterday.getDate() - 1);
  const written = () => {
    const [hour, minute] = clocks.shift() ?? assert.fail('more notes made than clock times to write them at');
    return new Date(yesterday.getFullYear(), yesterday.getMonth(), yesterday.getDate(), hour, minute).toISOString();
  };
  const make = (html, color = null) =>
    backend('note_create', { stackId, new: { html, color, kind: null, dueAt: null, createdAt: written(), hashtags: false } });
  const notes = [];
  notes.push(await make('<p>Plain paper, no colour: the theme’s own paper and ink, with a <a href="https://example.com/">link</a> and <code>code</code>.</p>'));
  for (const color of COLORS) notes.push(await make(`<p>A ${color} note with <mark class="hl-yellow">a mark</mark> and <span class="tc-red">red text</span>.</p>`, color));
  notes.push(await make('<p>https://example.com/quillory/themes</p>', 'blue'));
  notes.push(await make('<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p>Buy oat milk tomorrow</p></li><li data-type="taskItem" data-checked="true"><p>Water the ferns</p></li></ul>', 'green'));
  notes.push(await make('<p>+44 20 7946 0958</p>'));
  notes.push(await make('<p>#ff8800 and #1d6fd8</p>', 'orange'));
  notes.push(await make('<pre><code>const theme = document.body.dataset.theme\nconsole.log(theme)</code></pre>'));
  notes.push(await make(`<p>${'A long note that runs on and on about the garden, the harbour and the lantern. '.repeat(14)}</p>`, 'yellow'));
  notes.push(await make('<p>Wifi password: quartz-meadow-41</p>', 'pink'));
  // Pinned: the plain note, whose pressed pin sits on the theme's own paper, and two coloured ones.
  for (const n of notes.slice(0, 3)) await backend('note_pin', { id: n.id, pinned: true });
  // Sealed, one on a paper colour and one on the theme's own paper.
  const sealed = await make('<p>The router’s admin login</p>', 'purple');
  const sealedPlain = await make('<p>The alarm code for the shed</p>');
  await backend('vault_create', { passphrase: 'correct horse battery', minutes: 5 });
  await backend('vault_notes', { ids: [sealed.id, sealedPlain.id] });
  await backend('vault_lock');
  // Several paragraphs, and a heading and a list among them: on ruled paper each line still sits on a rule.
  const ruled = await make('<p>Plain paper in several paragraphs.</p><p>A second paragraph.</p><h3>A heading</h3>'
    + '<p>A third paragraph, and a list:</p><ul><li><p>one</p></li><li><p>two</p></li></ul><p>The last paragraph.</p>');
  session.ruled = ruled.id;
  // The newest note heads the stream, under the pinned ones: it is the one edited.
  const editing = await make('<p>Being edited: the theme’s own paper and ink, with a <a href="https://example.com/">link</a>, <code>code</code>, <strong>bold words</strong> and <mark class="hl-yellow">a mark</mark>.</p>');
  for (const id of [sealed.id, sealedPlain.id]) await card(id).locator('.vault-mask').waitFor({ timeout: 20000 });
  await card(editing.id).waitFor({ timeout: 20000 });
  session.editing = editing.id;
});

after(async () => {
  await sheet?.close();
  await closeMainWindow(session);
  if (files) rmSync(files, { recursive: true, force: true });
  if (claudeFolder) rmSync(claudeFolder, { recursive: true, force: true });
});

describe('the built-in themes', { skip: THEMES.length === 0 && 'no theme falls to this share' }, () => {
  test('each paints its window and cards, light and dark, with a card being edited', async () => {
    const edited = card(session.editing);
    await page.locator('.capture-field.is-empty').waitFor();
    // On a loaded machine the double-click can miss a stream still settling
    // (the editor never opens), so it is made again until the editor shows.
    const editor = edited.locator('.ProseMirror');
    await eventually(async () => {
      if (!(await editor.count())) await edited.locator('.card-body p').first().dblclick({ timeout: 5000 }).catch(() => {});
      return editor.waitFor({ timeout: 5000 }).then(() => true, () => false);
    }, 'the editor of the card double-clicked', 60000);
    // Bold words chosen: the toolbar shows Bold pressed.
    await edited.locator('.ProseMirror strong').dblclick();
    await page.locator('#toolbar [aria-label="Bold"][aria-pressed=true]').waitFor();
    const worn = {};
    for (const theme of THEMES) {
      for (const mode of MODES) {
        await wear(theme, mode);
        const look = await page.evaluate(() => {
          const body = getComputedStyle(document.body);
          const capture = document.querySelector('.capture-inner').getBoundingClientRect();
          const first = document.querySelector('article.card').getBoundingClientRect();
          return { ground: body.getPropertyValue('--ground').trim(), capture: capture.height, card: first.width };
        });
        // A card's time may wrap, but never inside its clock ("10:48" then
        // "PM"): in the theme's own fonts, and in what its font lists fall
        // back to while a web font of theirs still loads.
        const broken = await page.evaluate(async () => {
          await document.fonts.ready;
          const webFonts = new Set([...document.fonts].map((face) => face.family.replace(/^["']|["']$/g, '')));
          const clockWraps = (time) => {
            const text = time.firstChild;
            const at = text?.nodeType === Node.TEXT_NODE ? /\d{1,2}:\d{2}\s?[AP]M/.exec(text.data) : null;
            if (!at) return false;
            const range = document.createRange();
            range.setStart(text, at.index);
            range.setEnd(text, at.index + at[0].length);
            return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
          };
          return [...document.querySelectorAll('article.card .card-time')].flatMap((time) => {
            const found = clockWraps(time) ? [time.textContent] : [];
            const families = getComputedStyle(time).fontFamily.split(',').map((f) => f.trim());
            const fallback = families.filter((f) => !webFonts.has(f.replace(/^["']|["']$/g, '')));
            if (fallback.length < families.length) {
              time.style.fontFamily = fallback.join(',') || 'sans-serif';
              if (clockWraps(time)) found.push(`${time.textContent} (in ${time.style.fontFamily})`);
              time.style.fontFamily = '';
            }
            return found;
          });
        });
        assert.deepEqual(broken, [], `${theme} ${mode}: card times whose clock wraps`);
        assert.match(look.ground, /^#[0-9a-f]{3,6}$/i, `${theme} ${mode} has a ground`);
        assert.ok(look.capture > 40, `${theme} ${mode} shows the capture box`);
        assert.ok(look.card > 300, `${theme} ${mode} shows its cards across the stream`);
        worn[`${theme} ${mode}`] = look.ground;
      }
    }
    // Some themes share a ground in one mode; most paint their own. That is
    // a matter of the whole set, not of a share of it, so every built-in
    // theme's ground is read from an element wearing it, and the window wore
    // the same grounds.
    const every = await page.evaluate(([themes, modes]) => Object.fromEntries(themes.flatMap((t) => modes.map((m) => {
      const probe = Object.assign(document.createElement('div'), { hidden: true });
      Object.assign(probe.dataset, { theme: t, mode: m });
      document.body.append(probe);
      const ground = getComputedStyle(probe).getPropertyValue('--ground').trim();
      probe.remove();
      return [`${t} ${m}`, ground];
    }))), [BUILT_IN, MODES]);
    for (const [key, ground] of Object.entries(worn)) assert.equal(ground, every[key], `${key} wears the ground its theme sets`);
    const grounds = new Set(Object.values(every));
    assert.ok(grounds.size > Math.floor(BUILT_IN.length * 1.4), `the themes paint grounds of their own (${grounds.size})`);
    // The toolbar and the empty capture box, closer, from the same window.
    const shots = await shoot('main', { toolbar: await band('#toolbar', '#toolbar'), 'capture-empty': await band('.capture-inner', '.capture-inner', 12) },
      undefined, {});
    await contactSheets(shots.main, 'main');
    await contactSheets(shots.toolbar, 'toolbar', 1);
    await contactSheets(shots['capture-empty'], 'capture-empty', 2);
    await page.keyboard.press('Escape');
    assertReadable('the main window');
  });

  test('each reads its sealed notes with the Vault locked, on a paper colour and on its own paper', async () => {
    const chip = page.locator('.filters .chip', { hasText: /^Vault$/ });
    await chip.click();
    await eventually(async () => (await page.locator('article.card').count()) === 2
      && (await page.locator('article.card.is-vault .vault-mask').count()) === 2, 'only the two sealed notes shown');
    await page.mouse.move(1, 1);
    await contactSheets((await shoot('sealed', {}, undefined, {})).sealed, 'sealed');
    await page.locator('.filters .chip', { hasText: /^All$/ }).click();
    await page.locator('article.card.is-pinned').first().waitFor();
    assertReadable('the sealed notes');
  });

  test('each keeps its hovered buttons readable: the primary, the window’s Close and a card’s tools', async () => {
    const hovers = [
      ['primary', '#btnPop', '#btnPop'],
      ['close', '.winclose', '.winclose'],
      ['card tools', 'article.card:not(.is-editing) .card-actions .ibtn', 'article.card:not(.is-editing) .card-actions'],
      // The pressed pin on the theme's own paper, under the pointer.
      ['plain pinned card’s pin', 'article.card.color-none.is-pinned .card-actions .ibtn[aria-pressed=true]', 'article.card.color-none.is-pinned .card-actions'],
    ];
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        for (const [name, target, scope] of hovers) {
          const button = page.locator(target).first();
          if (name === 'card tools') await page.locator('article.card:not(.is-editing)').first().hover();
          if (name === 'plain pinned card’s pin') await page.locator('article.card.color-none.is-pinned').first().hover();
          await button.hover();
          await eventually(() => button.evaluate((el) => el.matches(':hover')), `the pointer over the ${name}`);
          await eased(page);
          unread.push(...await unreadable(page, { screen: `${theme} ${mode} hovered ${name}`, scope }));
        }
      }
    }
    await page.mouse.move(1, 1);
    assertReadable('hovered buttons');
  });

  test('each dresses the Vault’s dialog and the settings screen', async () => {
    await page.locator('#vault-button').click();
    await page.locator('.dialog').waitFor();
    await contactSheets((await shoot('dialog', {}, undefined, { scope: '.dialog' })).dialog, 'dialog');
    await page.keyboard.press('Escape');
    await page.locator('.dialog').waitFor({ state: 'detached' });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'General' }).click();
    await page.getByRole('heading', { name: 'General', level: 1 }).waitFor();
    await contactSheets((await shoot('settings', {}, undefined, {})).settings, 'settings');
    assertReadable('the Vault dialog and Settings');
  });

  test('each dresses the theme tiles, one chosen and one under the pointer', async () => {
    await page.locator('.snav button', { hasText: 'Appearance' }).click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    await page.waitForFunction(() => document.querySelectorAll('[data-pick] .tile-preview').length > 1 &&
      [...document.querySelectorAll('[data-pick] .tile-preview')].every((t) => t.shadowRoot?.querySelector('.tile-root .mini-cards')));
    const hovered = page.locator('[data-pick="sticky"]');
    await hovered.hover();
    await eventually(() => hovered.evaluate((el) => el.matches(':hover')), 'the pointer over a tile');
    // The tiles draw their miniatures in the stored mode.
    const tilesIn = async (mode) => {
      await backend('set_appearance_settings', { patch: { mode } });
      await page.waitForFunction((m) => [...document.querySelectorAll('[data-pick] .tile-preview')]
        .every((t) => t.shadowRoot?.querySelector('.tile-root')?.dataset.mode === m), mode);
    };
    await contactSheets((await shoot('tiles', {}, tilesIn, { skip: ['.tile-preview'] })).tiles, 'tiles');
    await tilesIn('light');
    await page.keyboard.press('Escape');
    await page.locator('.snav').waitFor({ state: 'detached' });
    await page.mouse.move(1, 1);
    assertReadable('Settings > Appearance');
  });

  test('each dresses the Pop window, its stack menu drawn above everything', async () => {
    const { page: pop } = await session.browser.openWindow('pop', 'index.html?w=pop');
    await pop.setViewportSize({ width: 560, height: 300 });
    await pop.locator('#captureField').waitFor();
    // Closed first: "into" beside the stack chip and the footer's keys.
    await contactSheets((await shoot('pop-closed', {}, undefined, {}, pop))['pop-closed'], 'pop-closed');
    await pop.locator('.pop-stack .chip').click();
    const items = pop.locator('.pop-stack-menu > .chip');
    await items.nth(1).waitFor();
    // Every item of the menu is the topmost thing at its own centre.
    const covered = async () => pop.evaluate(() => [...document.querySelectorAll('.pop-stack-menu > .chip')].filter((item) => {
      const box = item.getBoundingClientRect();
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return !item.contains(top);
    }).map((item) => item.textContent));
    const hidden = [];
    const shots = await shoot('pop', {}, undefined, {}, pop);
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode, pop);
        for (const item of await covered()) hidden.push(`${theme} ${mode}: "${item}"`);
      }
    }
    await contactSheets(shots.pop, 'pop');
    await pop.close();
    assert.deepEqual(hidden, [], 'stack menu items drawn under something else');
    assertReadable('the Pop window');
  });

  test('each dresses the drop zone and the import screen, reading and then reviewing', async () => {
    files = mkdtempSync(path.join(tmpdir(), 'quillory-looks-import-'));
    const paragraphs = (...texts) => texts.join('\n\n\n');
    const errands = path.join(files, 'errands.txt');
    const garden = path.join(files, 'garden.txt');
    writeFileSync(errands, paragraphs('Call the plumber about the boiler before Friday', 'Router password: hunter2-Secret-9xq',
      'Buy oat milk\nand the good bread', 'Return the cable to Mira', 'Book the ferry for the long weekend'));
    writeFileSync(garden, paragraphs('Sketch the shed roof', 'Water the ferns on Sunday'));
    await drag('enter', [errands, garden]);
    await page.locator('.dropzone', { hasText: 'Drop to import 2 text files' }).waitFor();
    await contactSheets((await shoot('import-drop'))['import-drop'], 'import-drop');
    await drag('leave', []);
    await page.locator('.dropzone').waitFor({ state: 'detached' });

    // The reading is held while it is shown, with the progress the back end sends part way through.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/import_preview', async (route) => { await held; await route.continue(); });
    await drag('drop', [errands, garden]);
    await page.locator('.import-status', { hasText: 'Reading your files' }).waitFor();
    // Sent again until the screen shows it: the screen may not be listening yet.
    await eventually(async () => {
      await host.request('POST', '/control/emit', {
        event: 'import-preview-progress', window: 'main',
        payload: { fileIndex: 1, fileCount: 2, path: garden, chunksDone: 0, chunksTotal: 2 },
      });
      return (await page.locator('#import-file-title').textContent()) === 'Reading file 2 of 2';
    }, 'the reading progress');
    await contactSheets((await shoot('import-reading'))['import-reading'], 'import-reading');
    release();

    const at = (i) => page.locator(`.import-list article[data-chunk="${i}"]`);
    await at(4).waitFor();
    await page.unroute('**/ipc/import_preview');
    await page.locator('.notice', { hasText: 'possible secret' }).waitFor();
    await at(3).focus();
    await page.keyboard.press('x');
    await at(3).locator('.chunk-outcome', { hasText: 'Skipped' }).waitFor();
    await eventually(async () => (await page.locator('.import-sum').textContent()).includes('new note'), 'the check to answer');
    await at(0).focus();
    await contactSheets((await shoot('import', {}, undefined, {})).import, 'import');
    // Splitting the two-line paragraph: the line the split goes before is
    // marked as each theme gives it (admiral underlines it in cyan).
    await at(2).focus();
    await page.keyboard.press('s');
    const target = page.locator('.split-line.is-target');
    await target.waitFor();
    const marks = [];
    for (const mode of MODES) {
      for (const theme of THEMES.filter((t) => t === 'admiral')) {
        await wear(theme, mode);
        const seen = await target.evaluate((el) => {
          const line = getComputedStyle(el);
          const mark = getComputedStyle(el, '::before');
          const probe = Object.assign(document.createElement('i'), { style: 'color: var(--adm-cyan)' });
          el.append(probe);
          const cyan = getComputedStyle(probe).color;
          probe.remove();
          return {
            underline: [line.textDecorationLine, line.textDecorationColor === cyan, line.textDecorationThickness].join(' '),
            'top edge': mark.content === 'none' ? 'none' : mark.borderTopStyle,
          };
        });
        const want = { underline: 'underline true 2px', 'top edge': 'none' };
        if (JSON.stringify(seen) !== JSON.stringify(want)) marks.push(`${theme} ${mode}: ${JSON.stringify(seen)}, not ${JSON.stringify(want)}`);
        await page.screenshot({ path: path.join(out, `${theme}-${mode}-import-split.png`), clip: await at(2).boundingBox() });
      }
    }
    await page.locator('.split-bar').getByRole('button', { name: 'Done' }).click();
    await target.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: /^Cancel/ }).click();
    await page.getByRole('button', { name: 'Leave', exact: true }).click();
    await page.locator('section.import').waitFor({ state: 'detached' });
    assert.deepEqual(marks, [], 'the split target marked as the theme gives it');
    assertReadable('the import screen');
  });

  test('each keeps the select-mode bar readable, two notes selected', async () => {
    await page.locator('.filters .chip', { hasText: 'Select' }).click();
    const ticks = page.locator('.scroll.is-selecting article.card .card-check');
    await ticks.nth(1).waitFor();
    for (const i of [0, 1]) await ticks.nth(i).check();
    await page.locator('.bulkbar', { hasText: '2 selected' }).waitFor();
    // The whole window: the bar sits lower in themes whose filter row is taller.
    await contactSheets((await shoot('select', {}, undefined, { scope: '.bulkbar', everyIcon: true })).select, 'select');
    // The themes' own looks for the bar, its buttons, the pressed Select
    // chip, the chosen view and the pressed pins still take effect.
    const lost = [];
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        lost.push(...await ownStatesLost());
      }
    }
    // A user's edited copy of a theme starts from its built-in sheet and is
    // added to the page as an installed theme: the bar reads there too.
    for (const theme of THEMES.filter((t) => COPIED.includes(t))) {
      const copy = await wearCopyOf(theme);
      for (const mode of MODES) {
        await wear(copy, mode);
        unread.push(...await unreadable(page, { screen: `${copy} ${mode} select`, scope: '.bulkbar', everyIcon: true }));
        lost.push(...await ownStatesLost());
        await page.screenshot({ path: path.join(out, `${copy}-${mode}-select.png`) });
      }
      await backend('set_appearance_settings', { patch: { theme: 'basic' } });
      await page.waitForFunction(() => document.body.dataset.theme === 'basic');
    }
    await page.locator('.bulkbar .cancel').click();
    await page.locator('.bulkbar').waitFor({ state: 'detached' });
    assert.deepEqual(lost, [], 'theme state rules that no longer take effect');
    assertReadable('the select-mode bar');
  });

  test('each draws a suggested due date and its button; jotter’s button is its own outlined pill inside the date’s', async () => {
    // The to-do that suggests tomorrow is an old note, far down the stream.
    const due = page.locator('article.card .due').first();
    await eventually(async () => {
      if (await due.count()) return true;
      await page.locator('.scroll').first().evaluate((el) => { el.scrollTop += el.clientHeight; });
      return false;
    }, 'the to-do with its suggested due date');
    await due.scrollIntoViewIfNeeded();
    await page.mouse.move(1, 1);
    const off = [];
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        if (theme === 'jotter') {
          // Each an outlined pill: a 2px line on every side, round ends; the
          // button 22px high and wholly inside the date's outline. Read on
          // the card untilted, so that the boxes are the pills' own.
          const seen = await due.evaluate((pill) => {
            const card = pill.closest('.card');
            card.style.setProperty('transform', 'none', 'important');
            card.style.setProperty('transition', 'none', 'important');
            const shapes = [pill, pill.querySelector('.chip')].map((el) => {
              const s = getComputedStyle(el);
              const box = el.getBoundingClientRect();
              return {
                box: { top: box.top, bottom: box.bottom, left: box.left, right: box.right, height: box.height },
                borders: ['Top', 'Right', 'Bottom', 'Left'].map((side) => (s[`border${side}Style`] === 'solid' ? parseFloat(s[`border${side}Width`]) : 0)),
                round: ['TopLeft', 'TopRight', 'BottomRight', 'BottomLeft'].every((corner) => parseFloat(s[`border${corner}Radius`]) >= box.height / 2),
              };
            });
            card.style.removeProperty('transform');
            card.style.removeProperty('transition');
            return shapes;
          });
          const [pill, button] = seen;
          for (const [what, shape] of [['date', pill], ['button', button]]) {
            if (shape.borders.some((w) => w !== 2) || !shape.round) off.push(`jotter ${mode}: the due ${what} is no outlined pill (${JSON.stringify(shape)})`);
          }
          if (Math.abs(button.box.height - 22) > 0.5) off.push(`jotter ${mode}: the due button is ${button.box.height}px high, not 22px`);
          const inside = button.box.top >= pill.box.top + 2 - 0.5 && button.box.bottom <= pill.box.bottom - 2 + 0.5
            && button.box.left >= pill.box.left + 2 && button.box.right <= pill.box.right - 2;
          if (!inside) off.push(`jotter ${mode}: the due button is not inside the date's outline (${JSON.stringify({ pill: pill.box, button: button.box })})`);
        }
        const box = await due.boundingBox();
        await page.screenshot({ path: path.join(out, `${theme}-${mode}-due.png`), clip: { x: box.x - 12, y: box.y - 12, width: box.width + 24, height: box.height + 24 } });
      }
    }
    await page.locator('.scroll').first().evaluate((el) => { el.scrollTop = 0; });
    assert.deepEqual(off, [], 'jotter’s due date and its button');
  });

  test('each keeps a local suggestion’s apply chip dashed and its Dismiss quiet', async () => {
    // A suggestion row as the stack's suggestions list draws it, in the window.
    await page.evaluate(() => {
      const list = Object.assign(document.createElement('ul'), { className: 'organization-list', id: 'quillory-looks-suggestions' });
      list.innerHTML = '<li><span class="organization-excerpt">Water the ferns on Sunday</span>'
        + '<button type="button" class="chip organization-apply">#garden</button>'
        + '<button type="button" class="btn btn-quiet">Dismiss</button><i style="color: var(--ink-2)"></i></li>';
      document.querySelector('.window').append(list);
    });
    const off = [];
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        const seen = await page.evaluate(() => {
          const list = document.getElementById('quillory-looks-suggestions');
          const chip = getComputedStyle(list.querySelector('.organization-apply'));
          const quiet = getComputedStyle(list.querySelector('.btn-quiet'));
          return {
            'apply chip border': chip.borderTopStyle,
            'Dismiss ground': quiet.backgroundColor,
            'Dismiss border': quiet.borderTopColor,
            'Dismiss ink is the quiet ink': quiet.color === getComputedStyle(list.querySelector('i')).color,
          };
        });
        const want = { 'apply chip border': 'dashed', 'Dismiss ground': 'rgba(0, 0, 0, 0)', 'Dismiss border': 'rgba(0, 0, 0, 0)', 'Dismiss ink is the quiet ink': true };
        for (const [what, value] of Object.entries(want)) if (seen[what] !== value) off.push(`${theme} ${mode}: ${what} ${seen[what]}, not ${value}`);
      }
    }
    await page.evaluate(() => document.getElementById('quillory-looks-suggestions').remove());
    assert.deepEqual(off, [], 'local suggestions as the layout draws them');
  });

  test('each keeps its own looks for a pressed toolbar button', async () => {
    // Bold words chosen in the card being edited: the toolbar shows Bold pressed.
    const edited = card(session.editing);
    await eventually(async () => {
      await edited.locator('strong').first().dblclick({ timeout: 5000 }).catch(() => {});
      return page.locator('#toolbar [aria-label="Bold"][aria-pressed=true]').waitFor({ timeout: 5000 }).then(() => true, () => false);
    }, 'Bold pressed in the toolbar', 60000);
    const lost = [];
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        lost.push(...await ownStatesLost());
      }
    }
    await page.keyboard.press('Escape');
    assert.deepEqual(lost, [], 'theme state rules that no longer take effect');
  });

  test('each holds compact density: the cards’ and the capture field’s line heights and paddings, text on ruled paper on its rules', async () => {
    await backend('set_appearance_settings', { patch: { density: 'compact' } });
    await page.waitForFunction(() => document.body.dataset.density === 'compact');
    const { page: pop } = await session.browser.openWindow('pop', 'index.html?w=pop');
    await pop.setViewportSize({ width: 560, height: 300 });
    await pop.locator('#captureField').waitFor();
    await pop.waitForFunction(() => document.body.dataset.density === 'compact');
    // What compact density gives every theme: 10px above and below a card's
    // content, card text in lines of 1.35, and a capture field at least 36px
    // high with 8px above and below and lines of 1.35; the Pop window's field
    // keeps its own least height of 64px, growing into the window.
    const wanted = {
      'card padding': [10, 10], 'card text line height': [1.35, 1.35], 'capture field padding': [8, 8],
      'capture field line height': 1.35, 'capture field least height': 36,
    };
    const plain = 'article.card.color-none:not(.is-editing):not(.is-vault)';
    const off = [];
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        const seen = await page.evaluate((selector) => {
          const px = (el, name) => parseFloat(getComputedStyle(el)[name]);
          const lines = (el) => px(el, 'lineHeight') / px(el, 'fontSize');
          const card = document.querySelector(selector);
          const field = document.querySelector('.capture-field');
          return {
            'card padding': [px(card, 'paddingTop'), px(card, 'paddingBottom')],
            'card text line height': [lines(card.querySelector('.card-body')), lines(card.querySelector('.card-body p'))].map((v) => +v.toFixed(3)),
            'capture field padding': [px(field, 'paddingTop'), px(field, 'paddingBottom')],
            'capture field line height': +lines(field).toFixed(3),
            'capture field least height': px(field, 'minHeight'),
          };
        }, plain);
        for (const [what, value] of Object.entries(wanted)) {
          if (JSON.stringify(seen[what]) !== JSON.stringify(value)) off.push(`${theme} ${mode}: ${what} ${JSON.stringify(seen[what])}, not ${JSON.stringify(value)}`);
        }
        // Ruled paper: a rule under every line of text, in both densities.
        for (const selector of RULED[theme] ?? []) {
          for (const problem of await offTheRulesWorn(page, selector === 'card' ? `article.card[data-id="${session.ruled}"] .card-body` : selector, theme, mode)) off.push(`${theme} ${mode} ${selector}: ${problem}`);
        }
        await wear(theme, mode, pop);
        const least = await pop.evaluate(() => parseFloat(getComputedStyle(document.getElementById('captureField')).minHeight));
        if (!(least >= 64)) off.push(`${theme} ${mode}: the Pop window's capture field is at least ${least}px high, not 64px`);
      }
    }
    await pop.close();
    await contactSheets((await shoot('compact')).compact, 'compact');
    await backend('set_appearance_settings', { patch: { density: 'comfortable' } });
    await page.waitForFunction(() => document.body.dataset.density === 'comfortable');
    for (const mode of MODES) {
      for (const theme of THEMES.filter((t) => RULED[t])) {
        await wear(theme, mode);
        for (const selector of RULED[theme]) {
          for (const problem of await offTheRulesWorn(page, selector === 'card' ? `article.card[data-id="${session.ruled}"] .card-body` : selector, theme, mode)) off.push(`${theme} ${mode} comfortable ${selector}: ${problem}`);
        }
      }
    }
    assert.deepEqual(off, [], 'compact density as the layout gives it, and ruled text on its rules');
  });

  test('orbit draws its day heads’ arcs and its cards’ traces as the top of an ellipse 120% wide and 360% high, 11px tall',
    { skip: !THEMES.includes('orbit') && 'orbit falls to another share' }, async () => {
      await page.locator('.scroll').first().evaluate((el) => { el.scrollTop = 0; });
      const off = [];
      for (const mode of MODES) {
        await wear('orbit', mode);
        for (const problem of await arcOffTheEllipse('.dayhead', '::after')) off.push(`orbit ${mode} day head: ${problem}`);
        for (const problem of await arcOffTheEllipse('article.card.color-none:not(.is-pinned, .is-editing, .is-vault)', '::before')) off.push(`orbit ${mode} card: ${problem}`);
      }
      assert.deepEqual(off, [], 'orbit’s arcs');
    });

  test('each spaces the grid view’s cards as its theme asks, across and down', async () => {
    // The gaps the themes' own descriptions give in the grid view: 16px
    // between cards in halftone, frosted and torn, 18px in glassy; every
    // other theme keeps the layout's 14px (its grid gap, and each card's
    // bottom margin). Written out here, not read from the sheets, so that a
    // sheet that strays from them fails.
    const GAPS = { halftone: 16, frosted: 16, torn: 16, glassy: 18 };
    await page.getByRole('button', { name: 'Grid view' }).click();
    await page.waitForFunction(() => document.body.dataset.view === 'grid');
    // The first card of the first two columns, and the one under the first.
    const gaps = () => page.evaluate(() => {
      const items = [...document.querySelectorAll('.stream > .stream-item')].map((el) => ({ box: el.getBoundingClientRect(), card: el.querySelector('article.card') }));
      const lefts = [...new Set(items.map((i) => Math.round(i.box.left)))].sort((a, b) => a - b);
      if (lefts.length < 2) return null;
      const column = (left) => items.filter((i) => Math.round(i.box.left) === left).sort((a, b) => a.box.top - b.box.top);
      const [first, under] = column(lefts[0]);
      const [beside] = column(lefts[1]);
      if (!under) return null;
      return {
        across: +(beside.box.left - first.box.right).toFixed(1),
        down: +(under.box.top + under.card.offsetTop - (first.box.top + first.card.offsetTop + first.card.offsetHeight)).toFixed(1),
      };
    });
    const off = [];
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        const want = GAPS[theme] ?? 14;
        let seen = null;
        // The list measures its rows again after the theme changes their size.
        const held = await eventually(async () => {
          seen = await gaps();
          return seen !== null && Math.abs(seen.across - want) < 0.6 && Math.abs(seen.down - want) < 0.6;
        }, 'the grid laid out', 3000).then(() => true, () => false);
        if (!held) off.push(`${theme} ${mode}: ${JSON.stringify(seen)}, not ${want}px across and down`);
      }
    }
    await contactSheets((await shoot('grid')).grid, 'grid');
    await page.getByRole('button', { name: 'Stream view' }).click();
    await page.waitForFunction(() => document.body.dataset.view === 'stream');
    assert.deepEqual(off, [], 'grid gaps as the themes give them');
  });

  test('each tells a pressed import answer from the unpressed one beside it', async () => {
    // A secret sealed by an earlier import, then changed in its file, waits
    // for an answer once the Vault is open: Vault this or Import anyway.
    files ??= mkdtempSync(path.join(tmpdir(), 'quillory-looks-import-'));
    const secrets = path.join(files, 'secrets.txt');
    const at = (i) => page.locator(`.import-list article[data-chunk="${i}"]`);
    const imported = async () => {
      await page.locator('.import-foot .btn-primary').click();
      await page.locator('.report-lines').waitFor({ timeout: 90000 });
      await page.locator('.import-foot .btn-primary', { hasText: 'Done' }).click();
      await page.locator('section.import').waitFor({ state: 'detached' });
    };
    writeFileSync(secrets, 'Router password: hunter2-Secret-9xq\n\n\nJust a note');
    await backend('vault_unlock', { passphrase: 'correct horse battery', minutes: 5 });
    await drag('drop', [secrets]);
    await at(0).waitFor();
    await at(0).focus();
    await page.keyboard.press('v');
    await at(0).locator('.chunk-outcome', { hasText: 'Into the Vault' }).waitFor();
    await eventually(async () => (await page.locator('.import-sum').textContent()).includes('new note'), 'the check to answer');
    await imported();
    // Read with the Vault locked the file is on hold; opening the Vault reads it again.
    await backend('vault_lock');
    writeFileSync(secrets, 'Router password: hunter2-Secret-CHANGED\n\n\nJust a note');
    await drag('drop', [secrets]);
    await page.locator('.import-panel .suggest', { hasText: 'This file is on hold.' }).waitFor();
    await backend('vault_unlock', { passphrase: 'correct horse battery', minutes: 5 });
    const waiting = page.locator('.chunk-answer', { hasText: 'Waiting on you.' });
    await waiting.waitFor({ timeout: 90000 });
    // The answer's own check is held back while the screen is read: its
    // answer and the check it asks for in turn flip the question away and
    // back again without end.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/import_check', async (route) => { await held; await route.continue().catch(() => {}); });
    await waiting.getByRole('button', { name: 'Import anyway' }).click();
    const answer = page.locator('.chunk-answer', { hasText: 'Answered. It imports as an ordinary note.' });
    await answer.waitFor();
    await answer.locator('.btn[aria-pressed=true]').waitFor();
    await page.mouse.move(1, 1);

    const pressed = answer.getByRole('button', { name: 'Import anyway' });
    const unpressed = answer.getByRole('button', { name: 'Vault this' });
    const LOOKS = ['backgroundColor', 'backgroundImage', 'borderTopColor', 'borderTopWidth', 'boxShadow', 'outlineStyle'];
    const looks = (button) => button.evaluate((el, names) => names.map((n) => getComputedStyle(el)[n]).join(' | '), LOOKS);
    // The mean colour of a button's box with its text hidden.
    const mean = async (button) => {
      const png = decodePng(await page.screenshot({ clip: await button.boundingBox() }));
      const sum = [0, 0, 0];
      for (let y = 0; y < png.height; y++) for (let x = 0; x < png.width; x++) png.rgb(x, y).forEach((v, i) => { sum[i] += v; });
      return sum.map((v) => v / (png.width * png.height));
    };
    const blank = (on) => page.evaluate((hide) => {
      document.getElementById('quillory-blank-answers')?.remove();
      if (hide) document.head.append(Object.assign(document.createElement('style'), { id: 'quillory-blank-answers', textContent: '.chunk-answer .btn{-webkit-text-fill-color:transparent!important;text-shadow:none!important}' }));
    }, on);
    const alike = [];
    const shots = await shoot('import-answer', {}, undefined, { scope: '.chunk-answer' });
    for (const mode of MODES) {
      for (const theme of THEMES) {
        await wear(theme, mode);
        alike.push(...await ownStatesLost());
        const [a, b] = [await looks(pressed), await looks(unpressed)];
        if (a === b) alike.push(`${theme} ${mode}: the same computed look (${a})`);
        await blank(true);
        const [p, u] = [await mean(pressed), await mean(unpressed)];
        await blank(false);
        // How far apart the two buttons' mean colours are (0 to 441 in RGB);
        // 20 is a step a glance tells apart, not a shade.
        const apart = Math.hypot(...p.map((v, i) => v - u[i]));
        if (apart < 20) alike.push(`${theme} ${mode}: pixels barely apart (means ${p.map(Math.round)} and ${u.map(Math.round)}, ${apart.toFixed(1)} apart)`);
      }
    }
    await contactSheets(shots['import-answer'], 'import-answer');
    await page.getByRole('button', { name: /^Cancel/ }).click();
    await page.getByRole('button', { name: 'Leave', exact: true }).click();
    await page.locator('section.import').waitFor({ state: 'detached' });
    release();
    await page.unroute('**/ipc/import_check');
    await backend('vault_lock');
    assert.deepEqual(alike, [], 'pressed and unpressed answers alike, or a theme’s own state rule lost');
    assertReadable('the answered import question');
  });

  test('nothing the themes draw is fetched from outside the page', async () => {
    const origin = new URL(page.url()).origin;
    const outside = requested.filter((u) => !u.startsWith(origin) && !u.startsWith('data:'));
    assert.deepEqual(outside, []);
    await eventually(async () => true, 'settled');
  });
});
