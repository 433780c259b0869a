// @vitest-environment node
// A picture is at most 140px high wherever a note body shows it: in a card,
// in the capture box and in a card being edited. Every rule of the page's own
// sheets that bounds the height of a picture in a body bounds it to 140px, so
// the editor's rule, which outranks the card's for an edited card, agrees.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { parseSheet, splitTopLevel } from '../test/css_sheet.js'

const read = (name) => readFileSync(new URL(name, import.meta.url), 'utf8')
const imports = [...read('./index.css').matchAll(/@import\s+"\.\/([^"]+)"/g)].map((m) => m[1])

describe('pictures in a note body', () => {
  it('are bounded to 140px high by every rule that bounds them', () => {
    const bounds = []
    for (const name of imports) {
      for (const block of parseSheet(read(`./${name}`).replace(/@import[^;]*;/g, ''))) {
        const selectors = splitTopLevel(block.prelude).filter((s) => /(\.card-body|\.ProseMirror)\b.*\bimg$/.test(s))
        const height = /(?:^|;)\s*max-height\s*:\s*([^;]+)/.exec(block.declarations)?.[1].trim()
        if (selectors.length > 0 && height) bounds.push(`${name} ${selectors.join(', ')}: ${height}`)
      }
    }
    expect(bounds.length).toBeGreaterThan(1)
    for (const bound of bounds) expect(bound).toMatch(/: 140px$/)
  })
})
