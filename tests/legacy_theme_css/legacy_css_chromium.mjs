// Sets the legacy theme check beside Chromium's parse of the same sheets: for
// every sheet the check passes, each style rule Chromium keeps at the top or
// inside a grouping rule must be scoped to [data-theme="night"], no other
// kind of rule may be kept but keyframes, and no rule, nested ones included,
// may land on an element outside the theme (Chromium resolves the nesting).
// The sheets are the check's own cases and a few thousand made at random
// (seeded) from the pieces that fool a scanner: quotes, comments, url(,
// escapes, braces, line breaks and the nesting selector.
// Usage: node legacy_css_chromium.mjs <legacy-css-verdicts>
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const CHROMIUM = process.env.QUILLORY_CHROMIUM || '/usr/bin/chromium-headless-shell';
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  console.log('SKIP: playwright-core is not installed (npm ci in tests/e2e)');
  process.exit(77);
}
if (!existsSync(CHROMIUM)) {
  console.log(`SKIP: no ${CHROMIUM}`);
  process.exit(77);
}

const scoped = "[data-theme='night']";
const fixed = [
  `${scoped} { --ground: #f5f1e8 } ${scoped}[data-mode="dark"] { --ground: #1d1b18 }`,
  `${scoped} .a { --ground: "a;b" } .evil { color: red }`,
  `${scoped} .a { --ground: /* ; " */ } .evil { color: red }`,
  `${scoped} .a { background: url(a"b) } .evil { color: red }`,
  `${scoped} .a /* ' */, .evil { color: red }`,
  `${scoped} [title='\\''], .evil { color: red }`,
  `${scoped} .a { b: c\\} .evil { color: red } `,
  `${scoped} .a { content: "a\n} .evil { color: red }`,
  `${scoped} .a { content: "a\\\n} .b" } ${scoped} .c { }`,
  `@media (min-width: 1px) { ${scoped} .x { } }`,
  `@keyframes night-pop { from { opacity: 0 } }`,
  `} ${scoped} .x { }`,
  `${scoped} { :not(&) { color: red } }`,
  `${scoped} { :has(&) { color: red } }`,
  `${scoped} { @media (min-width: 1px) { :not(&) { color: red } } }`,
  `${scoped} { @scope (:not(&)) { .evil { color: red } } }`,
  `${scoped} { .a { } & .b { } --x: { } .evil { color: red } }`,
];

// A small seeded generator, so a failure can be run again.
let seed = 20261218;
const next = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};
const pieces = [
  `${scoped} .a {`, `${scoped} .a {`, '}', '}', '{', '.evil {', '.evil', ' ', '\n', '"', "'", '/*', '*/', ';',
  '--ground:', '#fff', 'url(', 'url(x)', ')', '(', '[', ']', '\\', ',', ':', 'color: red', '@media x {',
  '@supports (a: b) {', `@keyframes night-x {`, '<!--', '-->', 'a', '--x: "', '\\"',
  '&', '& {', ':not(&) {', ':has(&) {', '.evil & {', '@scope (', '@scope (.evil) {', '@starting-style {', '--x: {',
];
const random = [];
for (let i = 0; i < 3000; i += 1) {
  let css = '';
  const n = 3 + Math.floor(next() * 14);
  for (let k = 0; k < n; k += 1) css += pieces[Math.floor(next() * pieces.length)];
  random.push(css);
}
const sheets = [...fixed, ...random];

const input = Buffer.concat(sheets.flatMap((css) => {
  const bytes = Buffer.from(css, 'utf8');
  return [Buffer.from(`${bytes.length}\n`), bytes];
}));
const run = spawnSync(process.argv[2], [], { input, maxBuffer: 16 << 20 });
if (run.status !== 0) {
  console.error(run.stderr.toString());
  process.exit(1);
}
const verdicts = run.stdout.toString('utf8').trimEnd().split('\n');

const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--headless', '--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage();
// Elements outside the theme come before it, so that no sibling of the
// theme's root is among them.
const outside = '<div class="a b c x evil card"><span class="a b c x evil card"></span></div>';
await page.setContent(`<html><body>${outside}<main data-theme="night">${outside}</main></body></html>`);
// For each sheet, what Chromium keeps that is not scoped to the theme.
const escapes = await page.evaluate((all) => {
  const prefix = '[data-theme="night"]';
  // A selector list as Chromium writes it back, split at its top-level commas.
  const split = (text) => {
    const out = [];
    let depth = 0;
    let quote = '';
    let start = 0;
    for (let i = 0; i < text.length; i += 1) {
      const c = text[i];
      if (quote) {
        if (c === '\\') i += 1;
        else if (c === quote) quote = '';
      } else if (c === '"' || c === "'") quote = c;
      else if (c === '(' || c === '[') depth += 1;
      else if (c === ')' || c === ']') depth -= 1;
      else if (c === ',' && depth === 0) {
        out.push(text.slice(start, i).trim());
        start = i + 1;
      }
    }
    out.push(text.slice(start).trim());
    return out;
  };
  const isScoped = (s) => s.startsWith(prefix) && !/^[A-Za-z0-9_-]/.test(s.slice(prefix.length));
  const grouping = (r) => r instanceof CSSMediaRule || r instanceof CSSSupportsRule ||
    r instanceof CSSLayerBlockRule || (self.CSSContainerRule && r instanceof CSSContainerRule) ||
    (self.CSSScopeRule && r instanceof CSSScopeRule);
  const walk = (rules, found) => {
    for (const r of rules) {
      if (r instanceof CSSStyleRule) {
        for (const s of split(r.selectorText)) if (!isScoped(s)) found.push(s);
      } else if (grouping(r)) {
        walk(r.cssRules, found);
      } else if (!(r instanceof CSSKeyframesRule) && !(r instanceof CSSLayerStatementRule)) {
        found.push(r.cssText.slice(0, 60));
      }
    }
    return found;
  };
  // Every rule that holds declarations, at any depth but in keyframes, made
  // to draw a dotted outline: where one shows outside the theme, a rule
  // landed there.
  const mark = (rules) => {
    for (const r of rules) {
      if (r instanceof CSSKeyframesRule) continue;
      if (r.style) r.style.cssText = 'outline-style: dotted';
      if (r.cssRules) mark(r.cssRules);
    }
  };
  const landed = (sheet) => {
    mark(sheet.cssRules);
    document.adoptedStyleSheets = [sheet];
    const hits = [...document.querySelectorAll('*')]
      .filter((e) => !e.closest('[data-theme]') && getComputedStyle(e).outlineStyle === 'dotted')
      .map((e) => `lands on ${e.tagName.toLowerCase()}`);
    document.adoptedStyleSheets = [];
    return hits;
  };
  return all.map((css) => {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    return [...walk(sheet.cssRules, []), ...landed(sheet)];
  });
}, sheets);
await browser.close();

let failed = 0;
let passed = 0;
sheets.forEach((css, i) => {
  if (verdicts[i] !== 'pass') return;
  passed += 1;
  if (escapes[i].length > 0) {
    failed += 1;
    console.log(`FAIL ${JSON.stringify(css)}: Chromium applies ${JSON.stringify(escapes[i])}`);
  }
});
// The fixed hole cases must be refused, and Chromium must show why.
for (const i of [1, 2, 3, 4, 5, 12, 13, 14, 15]) {
  if (verdicts[i] === 'pass' || escapes[i].length === 0) {
    failed += 1;
    console.log(`FAIL case ${i} ${JSON.stringify(sheets[i])}: ours ${verdicts[i]}, Chromium ${JSON.stringify(escapes[i])}`);
  }
}
console.log(`${sheets.length} sheets, ${passed} passed by the check, ${failed} failures`);
process.exit(failed === 0 ? 0 : 1);
