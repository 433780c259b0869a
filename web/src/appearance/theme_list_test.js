import { describe, expect, it } from 'vitest'
import { CATALOG } from '../shell/theme_contract.js'
import { builtInThemes, filterTiles, shelfBuiltInThemes, themeChoices, themeCountText, themeSets } from './theme_list.js'

const everyBuiltIn = [...builtInThemes, ...shelfBuiltInThemes]
const ids = (tiles) => tiles.map((t) => t.id)

describe('the theme list', () => {
  it('names the 22 built-in themes in the catalogue’s order', () => {
    expect(ids(everyBuiltIn)).toEqual([...CATALOG])
  })

  it('orders a stack’s choices as the picker’s sets: built in, added (table order), then installed', () => {
    const installed = {
      themes: [{ id: 'mine', name: 'Mine', css: '', legacy: false }, { id: 'old', name: 'Old one', css: '', legacy: true }],
      added: ['zine', 'arcade', 'nonsense'],
    }
    expect(ids(themeChoices(installed))).toEqual(['basic', 'sticky', 'jotter', 'admiral', 'bubble', 'zine', 'arcade', 'mine', 'old'])
    const [, , folder] = themeSets(installed)
    expect(folder.tiles.map((t) => t.line)).toEqual(['From your themes folder', 'CSS only · not validated'])
    expect(ids(themeChoices(undefined))).toEqual(ids(builtInThemes))
  })

  // The filter looks in name, line and id, trimmed and in any case.
  it.each([
    ['ink', ['legalpad']],
    ['  NOTE ', ['sticky', 'notepad']],
    ['pad', ['legalpad', 'torn', 'notepad']],
    ['legalpad', ['legalpad']],
    ['torn paper', ['torn']],
    ['   ', [...CATALOG]],
    ['nothing like it', []],
  ])('filter %j keeps %j', (filter, kept) => {
    expect(ids(filterTiles(everyBuiltIn, filter))).toEqual(kept)
  })

  it.each([
    [22, 22, '22 themes'],
    [3, 22, '3 of 22 themes'],
    [1, 1, '1 theme'],
    [0, 1, '0 of 1 theme'],
  ])('counts %i shown of %i as %j', (shown, total, text) => {
    expect(themeCountText(shown, total)).toBe(text)
  })
})
