// Each built-in theme, light and dark, paints its picker tile as it paints
// the window: the computed background, text and border colours of a card of
// every paper colour and kind, its kind badge, the stack strip with an
// active and a resting tab, and the title bar, toolbar, capture box and day
// heading around them, read in the main window wearing the theme and in
// a preview root of the same shadow root, sheets and markup as a picker tile.
// Transitions are switched off on both sides so that the colours are read
// settled; a border's colour is compared only where the border is drawn.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { closeMainWindow, openMainWindow } from './harness.mjs';
import { backendCall } from './fixtures.mjs';

const THEMES = ['basic', 'sticky', 'jotter', 'admiral', 'bubble', 'starship', 'halftone', 'comic', 'terminal', 'blueprint',
  'receipt', 'snapshot', 'chalkboard', 'zine', 'arcade', 'legalpad', 'newsprint', 'frosted', 'torn', 'notepad', 'glassy', 'orbit'];
const MODES = ['light', 'dark'];
const COLORS = ['yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray'];
const STILL = '*,*::before,*::after{transition:none!important;animation:none!important}';

const session = {};
let host;
let page;
const backend = (command, args) => backendCall(host, command, args);

// The colours read of every compared element under `root`: the cards by
// their class list (`kinds` fixes which ones), each card's kind badge, the
// strip and its first active and resting tab with their swatches.
function readColours([root, classLists]) {
  const scope = root === null ? document : document.querySelector(root).shadowRoot.querySelector('.tile-root[data-compare]');
  const props = ['background-color', 'background-image', 'color', 'border-top-color', 'border-right-color',
    'border-bottom-color', 'border-left-color'];
  // A border's colour counts only where the border is drawn.
  const drawn = (style, p) => !p.startsWith('border-') ||
    (style.getPropertyValue(p.replace('-color', '-style')) !== 'none' && parseFloat(style.getPropertyValue(p.replace('-color', '-width'))) > 0);
  const colours = (el, where) => {
    if (!el) return { [where]: 'missing' };
    const style = getComputedStyle(el);
    return Object.fromEntries(props.map((p) => [`${where} ${p}`, drawn(style, p) ? style.getPropertyValue(p) : 'not drawn']));
  };
  const seen = {};
  const resting = (el) => !/\b(is-pinned|is-editing|is-selected|is-vault)\b/.test(el.className);
  const cards = [...scope.querySelectorAll('article.card')].filter(resting);
  for (const list of classLists) {
    const card = cards.find((c) => c.className === list);
    Object.assign(seen, colours(card, `card.${list}`), colours(card?.querySelector('.card-kind'), `badge.${list}`));
  }
  const active = scope.querySelector('.tab.is-active');
  const rest = scope.querySelector('.tab:not(.is-active)[style*="c-blue"]');
  Object.assign(seen, colours(scope.querySelector('.tab-strip'), 'strip'), colours(active, 'active tab'),
    colours(active?.querySelector('.tab-swatch'), 'active swatch'), colours(rest, 'resting tab'),
    colours(rest?.querySelector('.tab-swatch'), 'resting swatch'));
  // The chrome around them, which the miniature draws too.
  for (const part of ['.titlebar', '.toolbar', '.tbtn', '.capture-inner', '.dayhead']) {
    Object.assign(seen, colours(scope.querySelector(part), part));
  }
  return seen;
}

// A preview root in the first tile's shadow root, wearing `theme` and
// `mode`: the tile's own miniature with its cards replaced by one card of
// each class list, made as the miniature makes its cards.
function makeTileRoot([theme, mode, classLists]) {
  const shadow = document.querySelector('.tile-preview').shadowRoot;
  shadow.querySelector('.tile-root[data-compare]')?.remove();
  const root = shadow.querySelector('.tile-root').cloneNode(true);
  root.dataset.compare = '';
  root.dataset.theme = theme;
  root.dataset.mode = mode;
  const cards = root.querySelector('.mini-cards');
  const model = cards.querySelector('article.card');
  for (const card of cards.querySelectorAll('article.card')) card.remove();
  for (const list of classLists) {
    const card = model.cloneNode(true);
    card.className = list;
    cards.append(card);
  }
  shadow.append(root);
}

before(async () => {
  ({ host, page } = await openMainWindow(session, { width: 1180, height: 2400 }));
  const { id: stackId } = await backend('stack_create', { new: { name: 'Errands', color: 'yellow', theme: null } });
  await backend('stack_create', { new: { name: 'Work', color: 'blue', theme: null } });
  const make = (html, color = null) =>
    backend('note_create', { stackId, new: { html, color, kind: null, dueAt: null, createdAt: null, hashtags: false } });
  await make('<p>Plain paper, no colour.</p>');
  for (const color of COLORS) await make(`<p>A ${color} note.</p>`, color);
  await make('<p>https://example.com/quillory/themes</p>', 'blue');
  await make('<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p>Buy oat milk</p></li></ul>', 'green');
  await make('<p>+44 20 7946 0958</p>');
  await make('<p>#ff8800 and #1d6fd8</p>', 'orange');
  await make('<pre><code>const theme = document.body.dataset.theme</code></pre>');
  await page.locator('.tab', { hasText: 'Errands' }).click();
  await page.waitForFunction(() => document.querySelectorAll('article.card').length === 14, null, { timeout: 20000 });
  await page.evaluate((still) => {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(still);
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }, STILL);
  await page.mouse.move(1179, 2399);
});

after(() => closeMainWindow(session));

describe('theme tiles', () => {
  test('paint cards, badges and the stack strip in the colours the window wears', async () => {
    const classLists = await page.locator('article.card').evaluateAll((cards) => [...new Set(cards
      .map((c) => c.className).filter((c) => !/\b(is-pinned|is-editing|is-selected|is-vault)\b/.test(c)))]);
    assert.ok(classLists.length >= 12, `cards of every colour and several kinds (${classLists.join(' | ')})`);
    const windowSide = {};
    // The miniature's toolbar is the toolbar at work, not the faded one the
    // window shows while no note is edited: the window's is read so too.
    await page.evaluate(() => document.querySelector('.toolbar').classList.remove('is-idle'));
    for (const theme of THEMES) {
      for (const mode of MODES) {
        await page.evaluate(([t, m]) => { document.body.dataset.theme = t; document.body.dataset.mode = m; }, [theme, mode]);
        windowSide[`${theme} ${mode}`] = await page.evaluate(readColours, [null, classLists]);
      }
    }
    await page.evaluate(() => document.querySelector('.toolbar').classList.add('is-idle'));

    await page.locator('#settings-button').click();
    await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
    await page.waitForFunction(() => document.querySelector('.tile-preview')?.shadowRoot?.querySelector('.tile-root .mini-cards'));
    await page.evaluate((still) => {
      const shadow = document.querySelector('.tile-preview').shadowRoot;
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(still);
      shadow.adoptedStyleSheets = [...shadow.adoptedStyleSheets, sheet];
    }, STILL);
    const differences = [];
    for (const theme of THEMES) {
      for (const mode of MODES) {
        await page.evaluate(makeTileRoot, [theme, mode, classLists]);
        const tile = await page.evaluate(readColours, ['.tile-preview', classLists]);
        const seen = windowSide[`${theme} ${mode}`];
        for (const [what, value] of Object.entries(seen)) {
          if (tile[what] !== value) differences.push(`${theme} ${mode} ${what}: window ${value}, tile ${tile[what]}`);
        }
      }
    }
    assert.deepEqual(differences, []);
  });
});
