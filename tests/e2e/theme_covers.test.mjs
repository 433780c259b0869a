// The way back under the farthest covers a theme package may still make, in
// Chromium through the test host. For each table row, a package that passes
// every bound yet grows every decoratable slot's decorations as far as they
// may reach (64px past each edge, scaled 1.5 times, moved up-left or
// down-right by 64px and their own size) and gives every slot the widest box
// and text shadows allowed, all in one loud colour (tests/e2e/theme_worst.mjs).
// Worn by the window, the gear and F1 still open Settings, and Settings >
// Appearance still shows the theme tiles: their pictures are mostly not the
// cover's colour, their names' letters show, both are what the pointer finds, and
// one click picks another theme. A screenshot of each row's Appearance page.
// The costliest sheet the theme bench wears is installed beside them, and
// must pass the bounds too.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { backendCall } from './fixtures.mjs';
import { closeMainWindow, eventually } from './harness.mjs';
import { basicManifest, openThemeEditingWindow, writePackage } from './theme_packages.mjs';
import { COVER_RGB, coverSheet, writeWorstFiles } from './theme_worst.mjs';

const shots = process.env.QUILLORY_E2E_OUT || path.join(tmpdir(), 'quillory-e2e-screenshots');
const SIZE = { width: 1100, height: 720 };
const session = {};
const work = mkdtempSync(path.join(tmpdir(), 'quillory-covers-'));
let host;
let page;

const backend = (command, args) => backendCall(host, command, args);
const bodyTheme = () => page.evaluate(() => document.body.dataset.theme);

const COSTLIEST = 'worst-passing';
const COVERS = [
  { id: 'cover-up', move: 'translate(-64px, -100%)' },
  { id: 'cover-down', move: 'translate(64px, 100%)' },
];

// Per box, the share of the screenshot's pixels in the cover's colour.
async function coverShares(png, boxes) {
  return page.evaluate(async ({ b64, boxes: rects, cover }) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return rects.map(({ x, y, width, height }) => {
      const data = context.getImageData(Math.round(x), Math.round(y), Math.round(width), Math.round(height)).data;
      let covered = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (Math.abs(data[i] - cover[0]) + Math.abs(data[i + 1] - cover[1]) + Math.abs(data[i + 2] - cover[2]) < 24) covered++;
      }
      return covered / (data.length / 4);
    });
  }, { b64: png.toString('base64'), boxes, cover: COVER_RGB });
}

// The built-in tiles wholly in view: their pictures and names, and whether
// the pointer at each one's middle finds that tile.
const tilesInView = () => page.evaluate((costliest) => {
  const panel = document.querySelector('.spanel').getBoundingClientRect();
  const inside = (r) => r.top >= panel.top && r.bottom <= panel.bottom && r.left >= panel.left && r.right <= panel.right;
  const box = (r) => ({ x: r.left, y: r.top, width: r.width, height: r.height });
  return [...document.querySelectorAll('[data-pick]')].filter((t) => !t.dataset.pick.startsWith('cover-') && t.dataset.pick !== costliest).flatMap((tile) => {
    const parts = [tile.querySelector('.tile-preview'), tile.querySelector('.tile-name')].map((e) => e.getBoundingClientRect());
    if (!parts.every(inside)) return [];
    return parts.map((r, i) => ({
      what: `the ${tile.dataset.pick} tile's ${i === 0 ? 'picture' : 'name'}`,
      part: i === 0 ? 'picture' : 'name',
      box: box(r),
      found: tile.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)),
    }));
  });
}, COSTLIEST);

async function openAppearanceBy(how) {
  if (how === 'gear') {
    await page.locator('#settings-button').click();
  } else {
    await page.keyboard.press('F1');
    await page.getByRole('heading', { name: 'Keys', level: 1 }).waitFor();
    await page.locator('.snav button', { hasText: 'Appearance' }).click();
  }
  await page.getByRole('heading', { name: 'Appearance', level: 1 }).waitFor();
  await page.locator('[data-pick="basic"] .tile-preview').waitFor();
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ host, page } = await openThemeEditingWindow(session, SIZE, work));
});

after(async () => {
  await closeMainWindow(session);
  rmSync(work, { recursive: true, force: true });
});

describe('the worst covers a package may make', () => {
  test('leave the gear, F1 and the theme tiles usable', async () => {
    const manifest = await basicManifest(host);
    for (const { id, move } of COVERS) {
      writePackage(path.join(host.dataDir, 'themes', id), manifest, { id, title: id, css: coverSheet(id, move) });
    }
    // The sheet the theme bench measures as the costliest a package may paint passes too.
    const costliest = path.join(host.dataDir, 'themes', COSTLIEST);
    writePackage(costliest, manifest, { id: COSTLIEST, title: COSTLIEST });
    writeWorstFiles(costliest, COSTLIEST);
    const { themes, skipped } = await backend('installed_themes');
    assert.deepEqual(skipped, [], 'every cover and the costliest sheet pass the bounds');
    assert.deepEqual(themes.map((t) => t.id).sort(), [...COVERS.map((c) => c.id), COSTLIEST].sort());

    for (const { id } of COVERS) {
      await backend('set_appearance_settings', { patch: { theme: id } });
      await page.reload();
      await eventually(async () => (await bodyTheme()) === id, `the window in ${id}`);
      await page.locator('.tab.is-active').waitFor({ state: 'attached' });

      // The gear is drawn on a ground its neighbours' shadows may paint; its strokes must show.
      const gear = await page.locator('#settings-button').boundingBox();
      const [gearCovered] = await coverShares(await page.screenshot(), [gear]);
      assert.ok(gearCovered < 0.95, `${id}: the gear ${(gearCovered * 100).toFixed(0)}% in the cover's colour`);
      await openAppearanceBy('gear');
      await page.getByRole('button', { name: 'Back to notes' }).click();
      await page.locator('#stage').waitFor();
      await openAppearanceBy('F1');
      await page.locator('[data-pick] .tile-preview').last().waitFor();
      const png = await page.screenshot({ path: path.join(shots, `theme-covers-${id}.png`) });

      const parts = await tilesInView();
      assert.ok(parts.length >= 6, `${id}: at least three tiles wholly in view (${parts.length / 2})`);
      const shares = await coverShares(png, parts.map((p) => p.box));
      parts.forEach((p, i) => {
        assert.ok(p.found, `${id}: the pointer finds ${p.what}`);
        // A name is drawn on a ground the neighbours' shadows may paint; its letters must show.
        const most = p.part === 'picture' ? 0.25 : 0.95;
        assert.ok(shares[i] < most, `${id}: ${p.what} ${(shares[i] * 100).toFixed(0)}% in the cover's colour`);
      });

      await page.locator('[data-pick="basic"]').click();
      await eventually(async () => (await bodyTheme()) === 'basic', `${id}: the window in basic`);
      await page.getByRole('button', { name: 'Back to notes' }).click();
      await page.locator('#stage').waitFor();
    }
  });
});
