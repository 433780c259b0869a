// @vitest-environment node
// The capture field writes new text at the size the Editor page names as the
// default (15 px) and the formatting toolbar reads from the field: of the
// page's own rules for `.capture-field` (theme decorations aside), the last
// to set a size, in the order the sheets are imported, sets 15px.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { editorPreferenceDefaults } from '../editor/preferences.js'
import { parseSheet, splitTopLevel } from '../test/css_sheet.js'

const read = (name) => readFileSync(new URL(name, import.meta.url), 'utf8')
const imports = [...read('./index.css').matchAll(/@import\s+"\.\/([^"]+)"/g)].map((m) => m[1])

/** The font size each top-level rule naming `selector` on its own sets, in cascade order. */
function sizesFor(selector) {
  const sizes = []
  for (const name of imports) {
    // A sheet's own imports (the themes') are theme decorations, left aside.
    for (const block of parseSheet(read(`./${name}`).replace(/@import[^;]*;/g, ''))) {
      if (!splitTopLevel(block.prelude).includes(selector)) continue
      for (const declaration of block.declarations.split(';')) {
        const [property, value] = declaration.split(/:(.*)/s).map((part) => part?.trim())
        if (property === 'font-size') sizes.push(`${name}: ${value}`)
        if (property === 'font') sizes.push(`${name}: ${value.match(/(\d+(?:\.\d+)?px)/)?.[1]}`)
      }
    }
  }
  return sizes
}

describe('the capture field’s text', () => {
  it('is the default size of the editor preferences', () => {
    const sizes = sizesFor('.capture-field')
    expect(sizes.length).toBeGreaterThan(0)
    expect(sizes.at(-1).split(': ')[1]).toBe(`${editorPreferenceDefaults.fontSize}px`)
  })
})
