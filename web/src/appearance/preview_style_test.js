import { describe, expect, it } from 'vitest'
import { layoutText, statesText, themeIds, themeStateTexts, themeTexts } from 'virtual:preview-style'
import { cssItems, previewStyle, previewText, splitTopLevel } from '../../scripts/preview-style.mjs'
import { CATALOG } from '../shell/theme_contract.js'

// Every selector of every rule in a preview text, at-rule blocks opened.
function selectors(text) {
  return cssItems(text).flatMap(({ prelude, body }) => {
    if (body === null) return []
    if (prelude.startsWith('@')) return body.includes('{') ? selectors(body) : []
    return splitTopLevel(prelude, ',').map((s) => s.trim())
  })
}

describe('the preview text of a style source', () => {
  it.each([
    ['drops font faces', '@font-face { font-family: X; src: url("a.woff2") }\n.a { color: red }', '.a{color: red}'],
    ['drops utility classes, alone or from a list', '.m-0 { margin: 0 }\n.flex, .toolbar { display: flex }\n.flexible { order: 1 }',
      '.toolbar{display: flex}\n.flexible{order: 1}'],
    ['drops the plain fall-back before a mixed colour, and only that',
      '.a { background: var(--paper); background: color-mix(in srgb, var(--c) 10%, var(--paper)); color: var(--ink) }\n' +
      '.b { color: red; background: color-mix(in srgb, red 5%, blue) }',
      '.a{background: color-mix(in srgb, var(--c) 10%, var(--paper));color: var(--ink)}\n' +
      '.b{color: red;background: color-mix(in srgb, red 5%, blue)}'],
    ['drops the editor base and keeps note text',
      '.ProseMirror { outline: none }\n.ProseMirror p { margin: 0 }\n.ProseMirror .ProseMirror-gapcursor::after { content: "" }\n' +
      '@keyframes editor-gapcursor-blink { to { visibility: hidden } }',
      '.ProseMirror p{margin: 0}'],
    ['drops the Pop window’s fill and keeps its title bar',
      '.popwin { height: 100vh }\n.popwin #captureField { flex: 1 }\n.popwin .titlebar { height: 36px }',
      '.popwin .titlebar{height: 36px}'],
    ['keeps strings whole, braces, semicolons and comment marks in them', '.a::before { content: "}; /* x */ {" } /* gone */',
      '.a::before{content: "}; /* x */ {"}'],
    ['takes out comments, apostrophes in them too', "/* a theme's own */\n.a { color: red } /* it's */", '.a{color: red}'],
    ['opens media blocks, and drops one left empty',
      '@media (max-width: 600px) {\n  .m-0 { margin: 0 }\n  .b { order: 2 }\n}\n@media print { .mt-1 { margin-top: 4px } }',
      '@media (max-width: 600px){.b{order: 2}}'],
    ['keeps key frames', '@keyframes spin { from { transform: rotate(0) } to { transform: rotate(1turn) } }',
      '@keyframes spin{from{transform: rotate(0)}to{transform: rotate(1turn)}}'],
    ['drops imports', '@import "./x.css";\n.a { color: red }', '.a{color: red}'],
  ])('%s', (_, css, expected) => {
    expect(previewText(css)).toBe(expected)
  })
})

describe('the page’s preview text', () => {
  it('is the build’s own text: the layout, its states and one piece per built-in theme, in the catalogue’s order', () => {
    const made = previewStyle()
    expect(layoutText).toBe(made.layoutText)
    expect(statesText).toBe(made.statesText)
    expect(themeTexts).toEqual(made.themes.map((t) => t.text))
    expect(themeStateTexts).toEqual(made.themes.map((t) => t.states))
    // The states are the layer above the themes, not part of the layout.
    expect(statesText).toContain('.bulkbar .btn{')
    expect(layoutText).not.toContain('.bulkbar .btn{')
    expect(themeStateTexts[CATALOG.indexOf('orbit')]).toContain('[data-theme="orbit"] .segmented button[aria-pressed=true]')
    expect(themeTexts[CATALOG.indexOf('orbit')]).not.toContain('aria-pressed=true]{')
    expect(themeIds).toEqual([...CATALOG])
    themeTexts.forEach((text, i) => expect(text.startsWith(`[data-theme="${CATALOG[i]}"]`)).toBe(true))
  })

  it('holds the window’s rules but no font face, utility class or theme token block', () => {
    const all = selectors(layoutText)
    expect(all).toEqual(expect.arrayContaining(['.window', '.titlebar', '.card', '.capture-inner', '.tile']))
    expect(layoutText).not.toContain('@font-face')
    expect(all.filter((s) => /^\.(?:m-0|mt-1|flex|grow|opacity-55|touch-none)$/.test(s))).toEqual([])
    expect(all.filter((s) => s.includes('data-theme='))).toEqual([])
  })
})
