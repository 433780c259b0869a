// A 10 MB file on the import screen, in Chromium through the test host: the
// review draws only the cards in view, and files dropped while an import
// runs wait until it is done. On its own, since reading the file takes a
// sanitized host most of a minute, beside the other import screen tests.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { closeMainWindow, openMainWindow } from './harness.mjs';
import { importScreen, paragraphs, SHOTS as shots, textFiles } from './import_files.mjs';
import { shotBoth } from './looks.mjs';

const session = {};
const files = textFiles('quillory-import-big-');
const { write } = files;
let host;
let page;
let checked;
let primary;

const drop = (...names) => files.drop(host, ...names);
const screen = () => page.locator('section.import');
const cards = () => page.locator('.import-list article.chunk');

before(async () => {
  ({ host, page } = await openMainWindow(session, { width: 1100, height: 720 }));
  ({ checked, primary } = importScreen(page));
});

after(async () => {
  await closeMainWindow(session);
  files.remove();
});

describe('the import screen with a big file', () => {
  test('a 10 MB file draws only the cards in view, and files dropped during the import wait for Done', async () => {
    // The sanitized host reads and checks the whole file in one call, with no
    // step shown before the first card; a loaded two-core machine takes
    // minutes, so the bound is only how long a broken read would hang.
    const bigFile = { timeout: 300000 };
    // The preview windows a ten-megabyte file; the import that follows uses a
    // smaller one, since writing ten megabytes says nothing more of the screen.
    const body = (i, words) => `Paragraph ${i} ${'lorem ipsum dolor sit amet '.repeat(words)}`.trim();
    write('ten.txt', paragraphs(...Array.from({ length: 20000 }, (_, i) => body(i, 18))));
    write('big.txt', paragraphs(...Array.from({ length: 1500 }, (_, i) => body(i, 18))));
    write('later.txt', paragraphs('Later one', 'Later two'));
    await drop('ten.txt');
    await page.locator('.import-status', { hasText: 'Reading' }).waitFor();
    await shotBoth(host, page, shots, 'import-reading');
    await cards().first().waitFor(bigFile);
    await shotBoth(host, page, shots, 'import-preview-one');
    const { drawn, inView } = await page.evaluate(() => {
      const panel = document.querySelector('.import-panel').getBoundingClientRect();
      const all = [...document.querySelectorAll('.import-list article')];
      const visible = all.filter((a) => { const r = a.getBoundingClientRect(); return r.bottom > panel.top && r.top < panel.bottom; });
      return { drawn: all.length, inView: visible.length };
    });
    assert.ok(drawn <= inView + 12, `${drawn} cards drawn for ${inView} in view`);
    await page.getByRole('button', { name: /^Cancel/ }).click();
    await screen().waitFor({ state: 'detached' });
    await drop('big.txt');
    await cards().first().waitFor(bigFile);
    await checked();
    await primary().click();
    await page.locator('.import-status', { hasText: 'Importing' }).waitFor();
    await drop('later.txt');
    await page.locator('.report-lines').waitFor(bigFile);
    assert.match(await page.locator('.report-lines li').first().innerText(), /^1,500 new notes/);
    await page.locator('.import-foot .btn-primary', { hasText: 'Done' }).click();
    await page.locator('#import-file-title', { hasText: 'later.txt' }).waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: /^Cancel/ }).click();
    await screen().waitFor({ state: 'detached' });
  });
});
