// Which theme the window wears, the mirror it keeps, the theme asset URLs and
// an installed sheet kept inside its layers whatever its braces.
import { afterEach, describe, expect, it } from 'vitest'
import {
  applyInstalledThemes, customPropertiesOnly, installedSheetText, readAppearanceMirror, readShellAppearance, rewriteThemeAssetUrls,
  setCurrentInstalledId, setSettingsShowing, stackThemeFor, writeAppearanceMirror,
} from './appearance.js'
import { STATES_MARK, THEMES_LAYER, THEME_STATES_LAYER } from './theme_parts.js'

afterEach(() => { localStorage.clear(); delete window.__QUILLORY_APPEARANCE__ })

describe('stackThemeFor', () => {
  const settings = { theme: 'zine', themePerStack: true }
  it.each([
    ['themes not per stack', { ...settings, themePerStack: false }, 'sticky', [], 'zine'],
    ['a stack in a built-in stack theme', settings, 'sticky', [], 'sticky'],
    ['a stack in a removed installed theme', settings, 'my-ink', [], 'zine'],
    ['a stack in an installed theme', settings, 'my-ink', ['my-ink'], 'my-ink'],
    ['a stack without a theme', settings, null, [], 'zine'],
    ['no stack settled yet, no shell global', settings, undefined, [], 'zine'],
  ])('%s', (_, s, stackTheme, extra, expected) => expect(stackThemeFor(s, stackTheme, window, extra)).toBe(expected))

  it('takes the shell global while no stack is settled', () => {
    window.__QUILLORY_APPEARANCE__ = Object.freeze({ theme: 'jotter', mode: 'dark' })
    expect(stackThemeFor(settings, undefined, window, [])).toBe('jotter')
  })
})

describe('the shell global and the mirror', () => {
  it.each([
    [{ theme: 'zine', mode: 'dark' }, { theme: 'zine', mode: 'dark' }],
    [{ theme: 'my-ink', mode: 'sepia', tokenCss: 'x{}' }, { theme: 'my-ink', mode: null }],
    [{ theme: 'my-ink', tokenCss: '' }, { theme: null, mode: null }],
    [{ theme: 'My_Ink', tokenCss: 'x{}' }, { theme: null, mode: null }],
  ])('reads %j', (g, expected) => {
    window.__QUILLORY_APPEARANCE__ = g
    expect(readShellAppearance()).toEqual(expected)
  })

  it('merges writes into the mirror, each field validated alone', () => {
    localStorage.setItem('quillory.appearance', '{"theme":"nope","view":"grid"}')
    writeAppearanceMirror(localStorage, { theme: 'sticky', mode: 'dark' })
    expect(readAppearanceMirror()).toEqual({ theme: 'sticky', mode: 'dark', view: 'grid' })
  })
})

describe('rewriteThemeAssetUrls', () => {
  it('points theme assets at the theme scheme and leaves others alone', () => {
    const css = 'a{background:url("quillory-theme-asset:my-ink/images/paper_1.png")}'
      + 'b{src:url("quillory-theme-asset:my-ink/fonts/Hand.woff2")}'
      + 'c{background:url("quillory-theme-asset:my-ink/other/x.png")}'
    expect(rewriteThemeAssetUrls(css)).toBe(
      'a{background:url("http://theme.localhost/my-ink/images/paper_1.png")}'
      + 'b{src:url("quillory-theme-asset:my-ink/fonts/Hand.woff2")}'
      + 'c{background:url("quillory-theme-asset:my-ink/other/x.png")}')
  })
})

describe('an unchecked theme while Settings shows', () => {
  const blinding = '[data-theme="old"] { --ground: #123456; --ink: #000; display: none }\n'
    + '[data-theme="old"] .titlebar { border-width: 3000px; border-style: solid; --ink-2: #333 }\n'
    + '@media (min-width: 1px) { [data-theme="old"] .window { display: none } }'
  const style = () => document.getElementById('quillory-installed-themes').textContent

  afterEach(() => setSettingsShowing(false))

  it('keeps only the custom properties of each rule', () => {
    expect(customPropertiesOnly(blinding)).toBe(
      '[data-theme="old"]{--ground:#123456;--ink:#000}\n[data-theme="old"] .titlebar{--ink-2:#333}')
    expect(customPropertiesOnly('not css {')).toBe('')
  })

  it('wears the whole sheet of a legacy theme outside Settings and its colours alone inside', () => {
    setCurrentInstalledId('old')
    applyInstalledThemes({ themes: [{ id: 'old', name: 'Old', css: blinding, legacy: true }], skipped: [], added: [] })
    setSettingsShowing(false)
    expect(style()).toBe(installedSheetText(blinding))
    setSettingsShowing(true)
    expect(style()).toBe(installedSheetText(customPropertiesOnly(blinding)))
    setSettingsShowing(false)
    expect(style()).toBe(installedSheetText(blinding))
  })

  it('leaves a package theme, held to the contract, whole', () => {
    const css = '[data-theme="pkg"] .titlebar { border-width: 2px }'
    setCurrentInstalledId('pkg')
    applyInstalledThemes({ themes: [{ id: 'pkg', name: 'Pkg', css, legacy: false }], skipped: [], added: [] })
    setSettingsShowing(true)
    expect(style()).toBe(installedSheetText(css))
  })
})

// The layers a layered text opens at its top level, or why it is not made of
// whole layer blocks (a brace closed outside any block, a layer inside
// another, a block or a comment left open).
function topLevelLayers(text) {
  const layers = []
  let depth = 0
  for (let i = 0; i < text.length; i++) {
    if (text.startsWith('/*', i)) {
      const end = text.indexOf('*/', i + 2)
      if (end < 0) return 'a comment left open'
      i = end + 1
      continue
    }
    if (text.startsWith('@layer', i)) {
      if (depth !== 0) return `a layer at depth ${depth}`
      layers.push(/^@layer ([\w-]+)/.exec(text.slice(i))[1])
    }
    if (text[i] === '{') depth++
    if (text[i] === '}' && --depth < 0) return `a brace closed at ${i}`
  }
  return depth === 0 ? layers : 'a block left open'
}

describe('an installed sheet in its layers', () => {
  const base = '[data-theme="ink"] { --ground: #fff; }\n[data-theme="ink"] .card { color: #111; }\n'
  const states = `${STATES_MARK} */\n[data-theme="ink"] .card.is-selected { color: #222; }\n`

  it.each([
    ['balanced', base + states],
    ['one brace too many', `${base}}\n${states}`],
    ['one brace too many in the states part', `${base + states}}\n[data-theme="ink"] .x { color: red; }`],
    ['a block left open', `${base}[data-theme="ink"] .open { color: red;\n${states}`],
    ['a comment left open', `${base}/* never closed\n${states}`],
  ])('%s: the two parts in their own layers', (_, text) => {
    const layered = installedSheetText(text)
    expect(topLevelLayers(layered)).toEqual([THEMES_LAYER, THEME_STATES_LAYER])
    const statesAt = layered.indexOf(`@layer ${THEME_STATES_LAYER}`)
    expect(layered.indexOf('is-selected')).toBeGreaterThan(statesAt)
    expect(layered.indexOf('--ground')).toBeLessThan(statesAt)
  })

  it('a sheet without a states part is one layer; an empty one none', () => {
    expect(topLevelLayers(installedSheetText(`${base}}}`))).toEqual([THEMES_LAYER])
    expect(installedSheetText(' \n')).toBe('')
  })
})
