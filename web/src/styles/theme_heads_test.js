// @vitest-environment node
// Each built-in sheet opens with a line naming its ink, paper, ground and
// accent in both modes; the line must name the colours its token rules hold.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { CATALOG } from '../shell/theme_contract.js'

const LOOK = '(#[0-9a-f]+) ink on (#[0-9a-f]+) paper over a (#[0-9a-f]+) ground, (#[0-9a-f]+) accent'
const HEAD = new RegExp(`^/\\* [^\\n]*?Light: ${LOOK}\\. Dark: ${LOOK}\\.`, 'i')
const NAMES = ['--ink', '--paper', '--ground', '--accent']

function sheet(id) {
  const text = readFileSync(new URL(`./themes/${id}.css`, import.meta.url), 'utf8')
  // The block whose selector list begins at the first match.
  const tokens = (selector) => {
    const at = text.indexOf(selector)
    if (at < 0) return {}
    const body = text.slice(text.indexOf('{', at), text.indexOf('}', at))
    return Object.fromEntries([...body.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]))
  }
  const light = tokens(`[data-theme="${id}"]`)
  const dark = { ...light, ...tokens(`[data-theme="${id}"][data-mode="dark"] {`) }
  return { head: HEAD.exec(text), light, dark }
}

describe('built-in theme sheets', () => {
  it.each(CATALOG)('%s names the colours of its tokens in its opening line', (id) => {
    const { head, light, dark } = sheet(id)
    expect(head, 'opening line').not.toBeNull()
    const named = head.slice(1).map((c) => c.toLowerCase())
    const held = [...NAMES.map((n) => light[n]), ...NAMES.map((n) => dark[n])].map((c) => c?.toLowerCase())
    expect(named).toEqual(held)
  })
})
