// @vitest-environment node
// Each built-in theme's own rules stay inside the theme: every selector
// starts with the theme's id selector, its animations carry the theme's
// name, its textures are inline SVG only (nothing for the content security
// policy to fetch), and the effects WebKitGTK knows only by their prefixed
// names are written in both forms.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { CATALOG } from '../shell/theme_contract.js'
import { parseSheet, splitTopLevel } from '../test/css_sheet.js'

const sheet = (id) => readFileSync(new URL(`./themes/${id}.css`, import.meta.url), 'utf8')

/** Every problem with one theme's sheet, as readable lines. */
export function themeRuleProblems(id, css) {
  const scope = `[data-theme="${id}"]`
  const problems = []
  const visit = (blocks) => {
    for (const block of blocks) {
      const { prelude, declarations } = block
      if (prelude.startsWith('@media') || prelude.startsWith('@supports')) {
        visit(block.children)
        continue
      }
      if (prelude.startsWith('@keyframes')) {
        const name = prelude.slice('@keyframes'.length).trim()
        if (!name.startsWith(`${id}-`)) problems.push(`keyframes ${name} does not carry the theme's name`)
        continue
      }
      if (prelude.startsWith('@')) {
        problems.push(`${prelude.split(/\s/)[0]} has no place in a theme's rules`)
        continue
      }
      for (const selector of splitTopLevel(prelude)) {
        if (!selector.startsWith(scope)) problems.push(`"${selector}" is outside ${scope}`)
      }
      // Strings stand aside while url() is looked for, so a texture's own
      // inner references are not taken for the sheet's.
      const strings = []
      const bare = declarations.replace(/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'/g, (s) => `\u0000${strings.push(s.slice(1, -1)) - 1}\u0000`)
      for (const [, index] of bare.matchAll(/url\(\s*\u0000(\d+)\u0000/g)) {
        const url = strings[Number(index)]
        if (!url.startsWith('data:image/svg+xml,')) problems.push(`"${prelude}" fetches ${url.slice(0, 40)}`)
      }
      for (const [, url] of bare.matchAll(/url\(\s*([^\u0000\s)][^)]*)/g)) {
        problems.push(`"${prelude}" fetches ${url.slice(0, 40)}`, `"${prelude}" has an unquoted url()`)
      }
      const names = new Set([...declarations.matchAll(/(?:^|;)\s*([-a-z]+)\s*:/g)].map((m) => m[1]))
      for (const plain of ['backdrop-filter', 'mask-image', 'mask-size', 'mask-position', 'mask-repeat', 'mask']) {
        if (names.has(plain) && !names.has(`-webkit-${plain}`)) problems.push(`"${prelude}" has ${plain} without -webkit-${plain}`)
      }
      visit(block.children)
    }
  }
  visit(parseSheet(css))
  return problems
}

describe('built-in theme rules', () => {
  it.each(CATALOG)('%s keeps every rule inside its own scope', (id) => {
    expect(themeRuleProblems(id, sheet(id))).toEqual([])
  })

  it('finds rules that leak, fetch or lack the prefixed form', () => {
    const css = `[data-theme="ink"] .card{color:red}
      .card{color:red}
      [data-theme="ink"] .a, [data-theme="inkwell"] .b, .c [data-theme="ink"]{color:red}
      [data-theme="ink"] .d{background:url("https://example.com/x.png")}
      [data-theme="ink"] .e{background:url(data:image/png;base64,AA)}
      [data-theme="ink"] .f{backdrop-filter:blur(4px)}
      [data-theme="ink"] .g{-webkit-mask-image:none;mask-image:none;background:url("data:image/svg+xml,%3Csvg/%3E")}
      @keyframes spin{to{transform:rotate(1turn)}}
      @keyframes ink-spin{to{transform:rotate(1turn)}}
      @media (max-width:900px){[data-theme="ink"] .h{color:red} .i{color:red}}
      @font-face{font-family:x}`
    expect(themeRuleProblems('ink', css)).toEqual([
      '".card" is outside [data-theme="ink"]',
      '"[data-theme="inkwell"] .b" is outside [data-theme="ink"]',
      '".c [data-theme="ink"]" is outside [data-theme="ink"]',
      '"[data-theme="ink"] .d" fetches https://example.com/x.png',
      '"[data-theme="ink"] .e" fetches data:image/png;base64,AA',
      '"[data-theme="ink"] .e" has an unquoted url()',
      '"[data-theme="ink"] .f" has backdrop-filter without -webkit-backdrop-filter',
      "keyframes spin does not carry the theme's name",
      '".i" is outside [data-theme="ink"]',
      '@font-face has no place in a theme\'s rules',
    ])
    expect(() => parseSheet('[data-theme="ink"] .a{color:red')).toThrow()
  })
})
