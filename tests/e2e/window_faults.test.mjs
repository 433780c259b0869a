// Small faults of the main window, in Chromium through the test host: a
// card's tools never fade out over its time, opening Settings moves no title
// bar button, a stack's row on the Stacks page keeps its Archive button on
// the row, the unlock dialog's check box wears the theme's accent in the
// dark mode as in the light one, and the stream keeps its scroll place
// across Settings and the search.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { backendCall, stackWithNotes } from './fixtures.mjs';
import { closeMainWindow, eventually, openMainWindow } from './harness.mjs';

const session = {};
let host;
let page;

const backend = (command, args) => backendCall(host, command, args);
const dialog = () => page.locator('form.dialog');

before(async () => {
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 720 }));
});

after(() => closeMainWindow(session));

describe('the main window', () => {
  test('a card losing the pointer keeps its time clear of the fading tools', async () => {
    const stackId = (await backend('stack_list', { includeArchived: false }))[0].id;
    const note = await backend('note_create', {
      stackId, new: { html: '<p>Watch the time</p>', color: null, kind: null, dueAt: null, createdAt: null, hashtags: false },
    });
    const card = page.locator(`#stack-panel article[data-id="${note.id}"]`);
    await card.hover();
    await eventually(async () => (await card.locator('.card-actions').evaluate((e) => getComputedStyle(e).opacity)) === '1', 'the tools shown');
    await page.mouse.move(5, 700);
    // Every frame of the fade: while the tools can be seen, the time stays left of them.
    const overlaps = await card.evaluate((el) => new Promise((resolve) => {
      const tools = el.querySelector('.card-actions');
      const time = el.querySelector('.card-time');
      const seen = [];
      const look = () => {
        const opacity = Number(getComputedStyle(tools).opacity);
        if (opacity > 0.02 && time.getBoundingClientRect().right > tools.getBoundingClientRect().left) seen.push(opacity);
        if (opacity === 0) resolve(seen);
        else requestAnimationFrame(look);
      };
      look();
    }));
    assert.deepEqual(overlaps, [], 'no frame shows the tools over the time');
  });

  test('opening Settings leaves the title bar\'s buttons where they were', async () => {
    const place = async () => (await page.locator('#vault-button').boundingBox()).x;
    const before = await place();
    await page.locator('#settings-button').click();
    await page.locator('.snav').waitFor();
    assert.equal(await place(), before, 'the lock stays put, so the pressed gear\'s tooltip is not left over it');
    await page.keyboard.press('Escape');
    await page.locator('#settings-button').waitFor();
  });

  test('a stack row keeps its Archive button on the row, at the default window size', async () => {
    await page.setViewportSize({ width: 1180, height: 760 });
    await backend('stack_create', { new: { name: 'Hardware and the long shelf of spare parts', color: null, theme: null } });
    await page.locator('#settings-button').click();
    await page.locator('.snav button', { hasText: 'Stacks' }).click();
    await page.getByRole('heading', { name: 'Stacks', level: 1 }).waitFor();
    const rows = page.locator('.stack-row');
    await eventually(async () => (await rows.count()) >= 2, 'two stack rows');
    for (const row of await rows.all()) {
      const [name, archive] = await Promise.all([row.locator('.stack-name .field').boundingBox(), row.locator('button', { hasText: 'Archive' }).boundingBox()]);
      assert.ok(archive.y < name.y + name.height, `Archive (top ${archive.y}) sits beside the name (bottom ${name.y + name.height})`);
    }
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 1100, height: 720 });
  });

  test('the unlock dialog check box wears the accent in the dark mode', async () => {
    await backend('vault_create', { passphrase: 'lantern harbor violin', minutes: 30 });
    await backend('set_vault_settings', { patch: { unlockMinutes: 30 } });
    await backend('vault_lock');
    await backend('set_appearance_settings', { patch: { mode: 'dark' } });
    await eventually(async () => (await page.evaluate(() => document.body.dataset.mode)) === 'dark', 'the dark mode');
    await page.locator('#vault-button').click();
    const box = dialog().getByRole('checkbox');
    await box.waitFor();
    const [worn, accent] = await box.evaluate((el) => {
      const probe = document.createElement('span');
      probe.style.color = 'var(--accent)';
      el.parentElement.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return [getComputedStyle(el).accentColor, colour];
    });
    assert.equal(worn, accent);
    await page.keyboard.press('Escape');
    await backend('set_appearance_settings', { patch: { mode: 'light' } });
  });

  test('the stream keeps its scroll place across Settings and the search', async () => {
    const stack = await stackWithNotes(host, 'Long', 300);
    await page.locator(`#stack-tab-${stack.id}`).click();
    const panel = page.locator('#stack-panel');
    await panel.locator('article[data-id]').first().waitFor();
    const place = () => panel.evaluate((el) => {
      const top = el.getBoundingClientRect().top + 40;
      const first = [...el.querySelectorAll('article[data-id]')].find((a) => a.getBoundingClientRect().bottom > top);
      return { scrollTop: Math.round(el.scrollTop), first: first?.dataset.id };
    });
    for (const start of [0, 2400]) {
      await panel.evaluate((el, at) => { el.scrollTop = at; }, start);
      await page.waitForTimeout(300);
      const before = await place();
      await page.locator('#settings-button').click();
      await page.locator('.snav').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('.snav').waitFor({ state: 'detached' });
      await page.waitForTimeout(300);
      assert.deepEqual(await place(), before, `back from Settings at ${start}`);
      await page.keyboard.press('Control+k');
      await page.locator('[role=combobox]').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('[role=combobox]').waitFor({ state: 'detached' });
      await page.waitForTimeout(300);
      assert.deepEqual(await place(), before, `back from the search at ${start}`);
    }
  });
});
