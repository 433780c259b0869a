// Export theme… of the built-in themes that theme_export.test.mjs leaves to
// this file, so that the two run side by side: in Chromium through the test
// host, each writes a ZIP with its preview picture.
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openExportWindow, SECOND_EXPORTS } from './theme_export_window.mjs';

let exportWindow;

before(async () => {
  exportWindow = await openExportWindow('quillory-theme-export-shelf-');
});

after(() => exportWindow?.close());

describe('more built-in themes', () => {
  test('each exports a ZIP with its preview', async () => {
    await exportWindow.exportEach(SECOND_EXPORTS, path.join(exportWindow.work, 'out'));
  });
});
