// A card's tilt and corners belong to its note: 200 notes over several days
// (so day heads sit between them) are scrolled through in the stream and in
// the grid view, in every built-in theme whose cards are not all alike, and
// each card's computed transform and corner radii, as first seen, must be
// what it shows every later time it is on screen, while the windowed list
// mounts and drops the rows around it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { closeMainWindow, eased, eventually, openMainWindow } from './harness.mjs';
import { backendCall } from './fixtures.mjs';
import { BUILT_IN_IDS as BUILT_IN } from './theme_packages.mjs';

const COLORS = [null, 'yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray'];
const NOTES = 200;
const PER_DAY = 23;
const DAY_MS = 86400000;

const session = {};
let host;
let page;

before(async () => {
  ({ host, page } = await openMainWindow(session, { width: 1180, height: 900 }));
  const [{ id: stackId }] = await backendCall(host, 'stack_list', { includeArchived: false });
  const start = Date.now();
  const make = (i) => {
    // Some notes run to a few lines, so the rows differ in height as real ones do.
    const text = i % 5 === 0 ? `Note ${i}: ${'a longer line about the harbour and the lantern, '.repeat(4)}` : `Note ${i}`;
    return backendCall(host, 'note_create', {
      stackId,
      new: {
        html: `<p>${text}</p>`, color: COLORS[i % COLORS.length], kind: null, dueAt: null, hashtags: false,
        createdAt: new Date(start - Math.floor(i / PER_DAY) * DAY_MS - (i % PER_DAY) * 60000).toISOString(),
      },
    });
  };
  for (let from = 1; from < NOTES; from += 20) {
    await Promise.all(Array.from({ length: Math.min(20, NOTES - from) }, (_, k) => make(from + k)));
  }
  // The newest, made after all the others, heads the stream once they are in.
  await make(0);
  await page.locator('.stream-item').first().locator('.card-body', { hasText: /Note 0\b/ }).waitFor();
  await page.evaluate(`window.shapesOnScreen = ${shapesOnScreen}`);
  // The pointer rests on the title bar: a hovered card lifts and turns.
  await page.mouse.move(1, 1);
});

after(() => closeMainWindow(session));

async function wear(theme) {
  await page.evaluate((t) => { document.body.dataset.theme = t; }, theme);
  await eased(page);
}

// The shape of each card on the panel's screen, by note id: its computed
// transform and corner radii.
function shapesOnScreen() {
  const panel = document.querySelector('#stack-panel');
  const view = panel.getBoundingClientRect();
  const shapes = new Map();
  for (const card of panel.querySelectorAll('article.card')) {
    const box = card.getBoundingClientRect();
    if (box.bottom <= view.top || box.top >= view.bottom) continue;
    const s = getComputedStyle(card);
    shapes.set(card.dataset.id, `transform ${s.transform}; corners ${s.borderTopLeftRadius} ${s.borderTopRightRadius} ` +
      `${s.borderBottomRightRadius} ${s.borderBottomLeftRadius}`);
  }
  return shapes;
}

// How many different shapes the cards at the top of the list show.
function shapesAtTop() {
  return page.evaluate(() => new Set(window.shapesOnScreen().values()).size);
}

// Scrolls the stack's panel from the top to the end, a little under half a
// view at a time, and once the page has drawn each step reads the shape of
// every card on screen. Answers how many cards came on screen and those that showed
// another shape than when first seen, with both shapes.
function scrollThrough() {
  return page.evaluate(async () => {
    const panel = document.querySelector('#stack-panel');
    const drawn = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const first = new Map();
    const changed = new Map();
    const look = () => {
      for (const [id, shape] of window.shapesOnScreen()) {
        if (!first.has(id)) first.set(id, shape);
        else if (first.get(id) !== shape && !changed.has(id)) changed.set(id, `${first.get(id)} then ${shape}`);
      }
    };
    panel.scrollTop = 0;
    await drawn();
    look();
    for (;;) {
      const end = panel.scrollHeight - panel.clientHeight;
      if (panel.scrollTop >= end - 1) break;
      panel.scrollTop = Math.min(end, panel.scrollTop + Math.round(panel.clientHeight * 0.45));
      await drawn();
      look();
    }
    panel.scrollTop = 0;
    await drawn();
    return { seen: first.size, changed: [...changed].map(([id, what]) => `${id}: ${what}`) };
  });
}

// Only the themes whose cards differ from one another at the top of the list
// are scrolled through: where every card looks alike, nothing alternates.
async function checkEveryTheme(view) {
  const flips = [];
  const varied = [];
  for (const theme of BUILT_IN) {
    await wear(theme);
    if ((await shapesAtTop()) < 2) continue;
    varied.push(theme);
    const { seen, changed } = await scrollThrough();
    assert.equal(seen, NOTES, `${theme} in the ${view} view: every card came on screen`);
    if (changed.length) flips.push(`${theme} in the ${view} view, ${changed.length} cards, e.g. ${changed.slice(0, 2).join('; ')}`);
  }
  assert.ok(varied.length > 0, `some theme shapes its cards apart in the ${view} view`);
  assert.deepEqual(flips, [], `no card changes its tilt or corners while the list scrolls (themes scrolled: ${varied.join(', ')})`);
}

test('cards keep their shape while the stream scrolls', () => checkEveryTheme('stream'));

test('cards keep their shape while the grid scrolls', async () => {
  await page.getByRole('button', { name: 'Grid view' }).click();
  await eventually(async () => (await page.evaluate(() => document.body.dataset.view)) === 'grid', 'the grid view');
  // The view switch holds the list at its top for a few frames; a turn of
  // the wheel over the panel's margin, away from the cards, lets it go.
  const panel = await page.locator('#stack-panel').boundingBox();
  await page.mouse.move(panel.x + 4, panel.y + panel.height / 2);
  await page.mouse.wheel(0, 40);
  await page.mouse.move(1, 1);
  await checkEveryTheme('grid');
});
