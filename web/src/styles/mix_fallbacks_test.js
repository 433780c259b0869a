// @vitest-environment node
// The build's plain fall-backs for mixed colours: before each declaration
// that mixes colours, the same declaration with every mix replaced by the
// unmixed token it names first; nothing else in the sheet moves.
import { describe, expect, it } from 'vitest'
import { unmixed, withMixFallbacks } from '../../scripts/mix-fallbacks.mjs'

describe('unmixed', () => {
  it.each([
    ['color-mix(in srgb, var(--ink) 8%, transparent)', 'var(--ink)'],
    ['color-mix(in srgb,var(--pin) 45%,var(--line))', 'var(--pin)'],
    ['color-mix(in oklab, 40% var(--card-warn), var(--card-ink))', 'var(--card-warn)'],
    ['color-mix(in srgb, var(--tab-color, var(--c-gray)) var(--sticky-tab-mix), var(--surface))', 'var(--tab-color, var(--c-gray))'],
    ['color-mix(in srgb, color-mix(in srgb, var(--a) 50%, var(--b)), var(--c))', 'var(--a)'],
    ['1px solid color-mix(in srgb, currentColor 28%, transparent)', '1px solid currentColor'],
    ['linear-gradient(var(--s), color-mix(in srgb, var(--s) 50%, #fff), color-mix(in srgb, #000 10%, var(--p)))', 'linear-gradient(var(--s), var(--s), #000)'],
    ['url("data:image/svg+xml,color-mix(in srgb, red 5%, blue)") color-mix(in srgb, red 5%, blue)', 'url("data:image/svg+xml,color-mix(in srgb, red 5%, blue)") red'],
    ['color-mix(in srgb, var(--ink) 35%, transparent) !important', 'var(--ink) !important'],
    ['var(--no-mix)', 'var(--no-mix)'],
  ])('%s gives %s', (value, plain) => expect(unmixed(value)).toBe(plain))
})

describe('withMixFallbacks', () => {
  it('writes the fall-back just before each mixed declaration, in every block and layer, and leaves the rest as it was', () => {
    const css = '@layer a,b;@font-face{font-family:X;src:url(/x.woff2)}'
      + '@layer a{.c{color:red;background:color-mix(in srgb,var(--ink) 8%,transparent);--tint:color-mix(in srgb,var(--p) 20%,#fff)}'
      + '@media (max-width:600px){.d{border:1px solid color-mix(in srgb,var(--line) 50%,transparent)}}}'
      + '.e{background:url("data:image/svg+xml,%3Csvg;{}%3E")}@keyframes k{to{outline-color:color-mix(in srgb,var(--f) 10%,red)}}'
    expect(withMixFallbacks(css)).toBe('@layer a,b;@font-face{font-family:X;src:url(/x.woff2)}'
      + '@layer a{.c{color:red;background:var(--ink);background:color-mix(in srgb,var(--ink) 8%,transparent);--tint:var(--p);--tint:color-mix(in srgb,var(--p) 20%,#fff)}'
      + '@media (max-width:600px){.d{border:1px solid var(--line);border:1px solid color-mix(in srgb,var(--line) 50%,transparent)}}}'
      + '.e{background:url("data:image/svg+xml,%3Csvg;{}%3E")}@keyframes k{to{outline-color:var(--f);outline-color:color-mix(in srgb,var(--f) 10%,red)}}')
  })

  it('changes nothing in a sheet without mixed colours', () => {
    const css = '@charset "UTF-8";.a{color:red}.b:hover{background:var(--surface-2)}'
    expect(withMixFallbacks(css)).toBe(css)
  })
})
