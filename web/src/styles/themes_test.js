// @vitest-environment node
// The built-in themes' sheet against the contract the page, installed themes
// and the back end share.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { CATALOG, TOKENS } from '../shell/theme_contract.js'

// The page's list of sheets, then each theme's own sheet in that order: its
// token rules, which come before the theme's own decorations.
const list = readFileSync(new URL('./themes.css', import.meta.url), 'utf8')
const css = [...list.matchAll(/@import "([^"]+)";/g)]
  .map(([, path]) => readFileSync(new URL(path, import.meta.url), 'utf8').split('/* Rules beyond the tokens. */')[0])
  .join('\n')
const blocks = [...css.matchAll(/([^{}]+)\{([^}]*)\}/g)].map(([, selector, body]) => ({
  selector: selector.replace(/\/\*[\s\S]*?\*\//g, '').trim(),
  names: [...body.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)].map((m) => m[1]),
  values: Object.fromEntries([...body.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()])),
}))
const light = (id) => blocks.find((b) => b.selector.split(',').map((s) => s.trim()).includes(`[data-theme="${id}"]`))
const dark = (id) => blocks.find((b) => b.selector === `[data-theme="${id}"][data-mode="dark"]`)
const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i
const MODE_FREE = ['--font-ui', '--font-display', '--font-body', '--font-mono',
  '--r-window', '--r-card', '--r-ctrl', '--r-chip', '--motion']

describe('built-in themes', () => {
  it('carries one light and one dark block per catalog theme, in catalog order', () => {
    expect(blocks).toHaveLength(2 * CATALOG.length)
    const order = blocks.filter((_, i) => i % 2 === 0).map((b) => b.selector.match(/data-theme="([a-z-]+)"/)[1])
    expect(order).toEqual([...CATALOG])
  })

  it.each(CATALOG)('%s sets all 49 tokens in order and a plain hex ground in both modes', (id) => {
    expect(light(id).names).toEqual([...TOKENS])
    expect(light(id).values['--ground']).toMatch(HEX)
    expect(dark(id).values['--ground']).toMatch(HEX)
  })

  it('keeps fonts, radii and motion out of the dark blocks but notepad’s, which states every token', () => {
    for (const id of CATALOG.filter((t) => t !== 'notepad')) {
      expect(dark(id).names.filter((n) => MODE_FREE.includes(n)), id).toEqual([])
    }
    expect(dark('notepad').names).toEqual([...TOKENS])
    for (const n of MODE_FREE) expect(dark('notepad').values[n]).toBe(light('notepad').values[n])
  })

  it('states jotter and notepad under the light mode selector too', () => {
    for (const id of ['jotter', 'notepad']) {
      expect(light(id).selector).toContain(`[data-theme="${id}"][data-mode="light"]`)
    }
  })

  it.each([
    ['basic', '--tint', '40%', '18%'],
    ['basic', '--ink-3', '#5e6373', '#adb2c0'],
    ['admiral', '--tint', '0%', undefined],
    ['halftone', '--tint', '100%', undefined],
    ['starship', '--accent-ink', '#000', undefined],
    ['legalpad', '--paper', '#fbf2ad', '#26282e'],
    ['legalpad', '--c-yellow', '#ffd84d', undefined],
    // Receipt's dark notes go darker so that its quiet ink and amber links
    // keep their colours on them.
    ['receipt', '--ink-3', '#4e4b47', '#a39f96'],
    ['receipt', '--accent', '#9b0004', '#ffb454'],
    ['comic', '--font-display', 'Bangers,Impact,"Arial Narrow Bold",sans-serif', undefined],
  ])('%s %s is %s light and %s in its dark block', (id, token, lightValue, darkValue) => {
    expect(light(id).values[token]).toBe(lightValue)
    expect(dark(id).values[token]).toBe(darkValue)
  })
})
