// The Terminal theme draws brackets, prompts and a cursor with CSS content;
// each gives empty alternative text (or, where a decoration follows the
// page's own text, that text alone) so that they stay out of the names that
// assistive technology reads ("Edit theme…", not "[ Edit theme… ]").
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { expect, test } from 'vitest'

test('terminal text decorations are not read out', () => {
  const sheet = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'themes/terminal.css'), 'utf8')
  const decorations = [...sheet.matchAll(/content:\s*((?:attr\([^)]*\)\s*)?"[^"]+")([^;}]*)/g)]
  expect(decorations.length).toBeGreaterThan(5)
  for (const [declaration, shown, rest] of decorations) {
    const own = shown.match(/^attr\([^)]*\)/)?.[0]
    expect(rest.trim(), declaration).toBe(own ? `/ ${own}` : '/ ""')
  }
})
