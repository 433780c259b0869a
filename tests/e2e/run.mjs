// Runs the browser tests through the test host: node run.mjs TESTHOST [--bench | FILE...]
// (every *.test.mjs beside this file when no file is named).
// With --bench it prints the figures instead (for `make bench`): the round
// trip, then the main window's stream and search figures.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [testhost, mode, ...more] = process.argv.slice(2);
const named = mode && mode !== '--bench' ? [mode, ...more].map((name) => path.resolve(name)) : [];
if (!testhost || !existsSync(testhost)) {
  console.error('usage: node run.mjs path/to/quillory-testhost [--bench | FILE...]');
  process.exit(2);
}
if (!existsSync(path.join(here, 'node_modules', 'playwright-core'))) {
  console.error('playwright-core is missing: run scripts/install-deps (npm ci in tests/e2e)');
  process.exit(1);
}
// The loopback theme shelf is built beside the test host.
const shelf = process.env.QUILLORY_TEST_SHELF ?? path.join(path.dirname(path.resolve(testhost)), 'quillory-test-shelf');
const env = { ...process.env, QUILLORY_TESTHOST: path.resolve(testhost), QUILLORY_TEST_SHELF: shelf };
const args = mode === '--bench'
  ? [path.join(here, 'bench.mjs')]
  : ['--test', '--test-concurrency=1', '--test-reporter=spec',
    ...(named.length > 0 ? named
      : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => path.join(here, name)))];
const result = spawnSync(process.execPath, args, { stdio: 'inherit', env });
if (mode === '--bench' && result.status === 0) {
  const figures = spawnSync(process.execPath, [path.join(here, 'main_window_bench.mjs')], { stdio: 'inherit', env });
  if (figures.status !== 0) process.exit(figures.status ?? 1);
  // Every other *_bench.mjs beside this file prints its own figures.
  for (const name of readdirSync(here).filter((n) => n.endsWith('_bench.mjs') && n !== 'main_window_bench.mjs').sort()) {
    const run = spawnSync(process.execPath, [path.join(here, name)], { stdio: 'inherit', env });
    if (run.status !== 0) process.exit(run.status ?? 1);
  }
  process.exit(0);
}
process.exit(result.status ?? 1);
