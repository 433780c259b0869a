// Which theme the window wears, the mirror it keeps and the theme asset URLs.
import { afterEach, describe, expect, it } from 'vitest'
import { readAppearanceMirror, readShellAppearance, rewriteThemeAssetUrls, stackThemeFor, writeAppearanceMirror } from './appearance.js'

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
