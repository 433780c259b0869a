// What the browser tests check of a screen's looks: screenshots in the light
// and the dark mode, and the accessibility scan's serious findings.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { backendCall } from './fixtures.mjs';
import { eased, eventually } from './harness.mjs';

const require = createRequire(import.meta.url);

/** Screenshots `name`-light.png and `name`-dark.png of `page` into `folder`, leaving the page light. */
export async function shotBoth(host, page, folder, name) {
  const mode = (value) => backendCall(host, 'set_appearance_settings', { patch: { mode: value } });
  const worn = (value) => eventually(async () => (await page.evaluate(() => document.body.dataset.mode)) === value, `the ${value} mode`);
  await page.screenshot({ path: path.join(folder, `${name}-light.png`) });
  await mode('dark');
  await worn('dark');
  await eased(page);
  await page.screenshot({ path: path.join(folder, `${name}-dark.png`) });
  await mode('light');
  await worn('light');
  // Colours ease over the theme's motion time; the scan reads them settled.
  await eased(page);
}

/** The accessibility scan's serious and critical findings on the page as it is. */
export async function seriousFindings(page) {
  if (!(await page.evaluate(() => 'axe' in window))) {
    await page.evaluate(readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
  }
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
}
