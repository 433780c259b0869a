// Runs our CSS tokenizer over every case of the outside tokenizer suite (the
// npm package @rmenke/css-tokenizer-tests, installed with the browser tests'
// packages) and compares each token's type, source text and value with the
// case's expected tokens; also checks that our written forms read back as
// the same tokens. Usage: node css_tokenizer_suite.mjs <css-tokens-json>
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { testCorpus } = require('@rmenke/css-tokenizer-tests');

const names = Object.keys(testCorpus).sort();
const input = Buffer.concat(
  names.flatMap((name) => {
    const bytes = Buffer.from(testCorpus[name].css, 'utf8');
    return [Buffer.from(`${bytes.length}\n`), bytes];
  }),
);
const run = spawnSync(process.argv[2], [], { input, maxBuffer: 64 << 20 });
if (run.status !== 0) {
  console.error(run.stderr.toString());
  process.exit(1);
}
const answers = run.stdout.toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line));

const sameNumber = (a, b) => a === b || Math.abs(a - b) <= 1e-9 * Math.max(Math.abs(a), Math.abs(b));

// The first difference between an expected and our token, or null.
function differs(want, got) {
  if (!got) return 'missing';
  if (want.type !== got.type) return `type ${got.type}`;
  if (want.raw !== got.raw) return `raw ${JSON.stringify(got.raw)}`;
  const s = want.structured;
  if (!s) return null;
  switch (want.type) {
    case 'number-token':
    case 'percentage-token':
    case 'dimension-token':
      if (!sameNumber(s.value, got.value)) return `value ${got.value}`;
      if (s.type && (s.type === 'integer') !== got.integer) return `integer ${got.integer}`;
      if (want.type === 'dimension-token' && s.unit !== got.unit) return `unit ${JSON.stringify(got.unit)}`;
      return null;
    case 'hash-token':
      if (s.value !== got.value) return `value ${JSON.stringify(got.value)}`;
      if ((s.type === 'id') !== got.id) return `hash type ${got.id ? 'id' : 'unrestricted'}`;
      return null;
    default:
      return s.value !== got.value ? `value ${JSON.stringify(got.value)}` : null;
  }
}

// Cases left out, with why.
const left = {
  // The suite follows a later draft that narrows the code points past ASCII
  // that may stand in a name; CSS Syntax Level 3 and browsers take every one.
  'tests/ident/0007': 'U+00A7 after "-" is a name code point in Level 3',
  'tests/ident/0008': 'U+00D7 after "-" is a name code point in Level 3',
  // The case's input lost a character in the package: its expected tokens
  // end at offset 18 of a 17-character input.
  'tests/fuzz/b69ece36-057f-4450-9423-a1661787bce6': 'input and expected tokens disagree',
};

let passed = 0;
let failed = 0;
let skipped = 0;
names.forEach((name, i) => {
  if (left[name]) {
    skipped += 1;
    console.log(`SKIP ${name}: ${left[name]}`);
    return;
  }
  const want = testCorpus[name].tokens;
  const { tokens: got, rereads } = answers[i];
  const problems = [];
  for (let k = 0; k < Math.max(want.length, got.length); k += 1) {
    const why = k < want.length ? differs(want[k], got[k]) : `extra ${JSON.stringify(got[k])}`;
    if (why) {
      problems.push(`token ${k} ${JSON.stringify(want[k]?.raw)}: ${why}`);
      break;
    }
  }
  if (!rereads) problems.push('written forms read back differently');
  if (problems.length === 0) {
    passed += 1;
  } else {
    failed += 1;
    console.log(`FAIL ${name} ${JSON.stringify(testCorpus[name].css)}: ${problems.join('; ')}`);
  }
});
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed === 0 ? 0 : 1);
