// Which theme the window wears, the mirror it keeps and the theme asset URLs.
import { afterEach, describe, expect, it } from 'vitest'
import {
  applyInstalledThemes, customPropertiesOnly, installedSheetText, readAppearanceMirror, readShellAppearance, rewriteThemeAssetUrls,
  setCurrentInstalledId, setSettingsShowing, stackThemeFor, writeAppearanceMirror,
} from './appearance.js'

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
