// The Terminal theme draws brackets, prompts and a cursor with CSS content;
// each gives empty alternative text so that they stay out of the names that
// assistive technology reads ("Edit theme…", not "[ Edit theme… ]").
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { expect, test } from 'vitest'

test('terminal text decorations are not read out', () => {
  const sheet = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'themes/terminal.css'), 'utf8')
  const decorations = [...sheet.matchAll(/content:\s*("[^"]+")([^;}]*)/g)]
  expect(decorations.length).toBeGreaterThan(5)
  for (const [declaration, , rest] of decorations) expect(rest.trim(), declaration).toBe('/ ""')
})
