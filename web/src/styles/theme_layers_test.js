// @vitest-environment node
// Each built-in theme's sheet in the page's cascade layers: its base looks
// in the themes' layer, its own looks for the layout's states in the layer
// above the layout's states. A state rule written among a theme's base
// looks would lose to the layout's state it was meant to restyle.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { SHEET, THEME_LIST } from '../../scripts/preview-style.mjs'
import { STATES_MARK, layeredThemes, themeParts } from '../../scripts/theme-layers.mjs'
import { CATALOG } from '../shell/theme_contract.js'
import { parseSheet, splitTopLevel } from '../test/css_sheet.js'

const sheet = (id) => readFileSync(new URL(`./themes/${id}.css`, import.meta.url), 'utf8')
// A selector that names one of the layout's states (not merely rules it out with :not()).
const STATE = /\[aria-pressed=true\]|\.is-on\b|\[aria-disabled=true\]|:disabled|\.bulkbar\s+\.btn|\[data-density/
const withoutNot = (selector) => selector.replace(/:not\((?:[^()]|\([^()]*\))*\)/g, '')
// The chosen theme tile is not one of them: its looks stay the theme's to give.
const stateSelectors = (blocks) => blocks.flatMap(function visit(block) {
  if (block.prelude.startsWith('@')) return block.children.flatMap(visit)
  return splitTopLevel(block.prelude).filter((s) => STATE.test(withoutNot(s)) && !/\.tile\.is-on/.test(s))
})

describe('the themes’ own state rules', () => {
  it.each(CATALOG)('%s writes its state rules in its sheet’s last part, after the states mark', (id) => {
    const { base, states } = themeParts(sheet(id))
    expect(stateSelectors(parseSheet(base))).toEqual([])
    if (states) expect(stateSelectors(parseSheet(states)).length).toBeGreaterThan(0)
  })

  it('reach the page in the layer above the layout’s states, and the rest in the themes’ layer', () => {
    const page = layeredThemes(readFileSync(SHEET, 'utf8'), THEME_LIST)
    expect(page).toMatch(/^@layer quillory-layout, quillory-themes, quillory-states, quillory-theme-states;$/m)
    expect(page).not.toContain('@import "./themes.css"')
    // A block's prelude as read runs on from the statements before it (the imports).
    const named = (layer) => parseSheet(page).filter((b) => b.prelude.split(';').pop().trim() === `@layer ${layer}`)
    const themes = named('quillory-themes')
    const states = named('quillory-theme-states')
    expect(themes.length).toBe(CATALOG.length)
    expect(states.length).toBe(CATALOG.filter((id) => sheet(id).includes(STATES_MARK)).length)
    expect(stateSelectors(themes)).toEqual([])
    expect(states.flatMap((b) => b.children).length).toBeGreaterThan(40)
  })
})
