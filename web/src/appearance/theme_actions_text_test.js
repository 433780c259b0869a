import { describe, expect, it } from 'vitest'
import { collisionText, editorStart, modeTokens, removeLeadText, sizeText, stackLine, tokenLabel, withAuthorField, wrapIndex } from './theme_actions_text.js'

describe('theme action texts', () => {
  it('names the collision by who owns the id', () => {
    expect(collisionText({ collision: false, builtIn: false })).toBeNull()
    expect(collisionText({ collision: true, builtIn: true })).toMatch(/^This ID belongs to a built-in theme/)
    expect(collisionText({ collision: true, builtIn: false })).toMatch(/^A theme with this ID is installed/)
    expect(removeLeadText('Sky', true)).toBe('This takes Sky off your added themes. Your notes stay as they are.')
    expect(stackLine({ name: 'Old', archived: true })).toBe('Old (archived)')
  })

  it.each([[0, '1 KB'], [400, '1 KB'], [1536, '2 KB'], [1048575, '1024 KB'], [1048576, '1.0 MB'], [2621440, '2.5 MB']])(
    'gives %i bytes as %s', (bytes, text) => expect(sizeText(bytes)).toBe(text))
})

describe('editor starting values', () => {
  it('copies the source with a fresh name, version, author, date and folder', () => {
    const id = 'a'.repeat(40)
    const start = editorStart({ manifest: { id, name: 'Sky', version: '3.2.1', author: { name: 'Ann', email: 'a@b.c' }, tokens: {} } },
      new Date('2026-03-04T23:59:00Z'))
    expect(start.folder).toBe(`${'a'.repeat(34)}-copy`)
    expect(start.manifest).toMatchObject({ name: 'Sky copy', version: '1.0.0', author: { name: '' }, date: '2026-03-04' })
  })

  it('lists dark tokens as the light ones overridden, in the light order', () => {
    const tokens = { light: { '--ground': '#ffffff', '--ink': '#000000' }, dark: { '--ink': '#eeeeee' } }
    expect(modeTokens(tokens, 'dark')).toEqual([['--ground', '#ffffff'], ['--ink', '#eeeeee']])
    expect(modeTokens(tokens, 'light')).toEqual([['--ground', '#ffffff'], ['--ink', '#000000']])
    expect(tokenLabel('--font-body')).toBe('font body')
    expect(withAuthorField({ name: 'A', email: 'x' }, 'email', '')).toEqual({ name: 'A' })
    expect(withAuthorField({ name: 'A' }, 'name', '')).toEqual({ name: '' })
  })

  it('wraps list keys at both ends', () => {
    expect([wrapIndex('ArrowRight', 2, 3), wrapIndex('ArrowUp', 0, 3), wrapIndex('End', 0, 3), wrapIndex('x', 0, 3)])
      .toEqual([0, 2, 2, undefined])
  })
})
