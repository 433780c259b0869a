// Runs the browser tests through the test host: node run.mjs TESTHOST [--bench]
// With --bench it prints the figures instead (for `make bench`): the round
// trip, then the main window's stream and search figures.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [testhost, mode] = process.argv.slice(2);
if (!testhost || !existsSync(testhost)) {
  console.error('usage: node run.mjs path/to/quillory-testhost [--bench]');
  process.exit(2);
}
if (!existsSync(path.join(here, 'node_modules', 'playwright-core'))) {
  console.error('playwright-core is missing: run scripts/install-deps (npm ci in tests/e2e)');
  process.exit(1);
}
const env = { ...process.env, QUILLORY_TESTHOST: path.resolve(testhost) };
const args = mode === '--bench'
  ? [path.join(here, 'bench.mjs')]
  : ['--test', '--test-concurrency=1', '--test-reporter=spec', path.join(here, 'bridge.test.mjs'), path.join(here, 'page.test.mjs'), path.join(here, 'main_window.test.mjs'), path.join(here, 'note_card.test.mjs'), path.join(here, 'pictures.test.mjs'), path.join(here, 'vault.test.mjs'), path.join(here, 'screens.test.mjs')];
const result = spawnSync(process.execPath, args, { stdio: 'inherit', env });
if (mode === '--bench' && result.status === 0) {
  const figures = spawnSync(process.execPath, [path.join(here, 'main_window_bench.mjs')], { stdio: 'inherit', env });
  if (figures.status !== 0) process.exit(figures.status ?? 1);
  const pageThree = spawnSync(process.execPath, [path.join(here, 'page_three_bench.mjs')], { stdio: 'inherit', env });
  process.exit(pageThree.status ?? 1);
}
process.exit(result.status ?? 1);
