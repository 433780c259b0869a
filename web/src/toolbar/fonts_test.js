import { describe, expect, it } from 'vitest'
import { NOT_CHECKED_NOTE, NOT_INSTALLED_NOTE, bundledFontFamilies, fontAvailabilityNote, fontChoices, fontFamilyName } from './fonts.js'

describe('fontChoices', () => {
  it('joins the bundled families with the installed ones, sorted, each with its CSS value', () => {
    const choices = fontChoices(['Zeta Sans', 'Georgia'])
    expect(choices.map((c) => c.name)).toEqual([...bundledFontFamilies, 'Zeta Sans', 'Georgia'].sort((a, b) => a.localeCompare(b)))
    const value = (name) => choices.find((c) => c.name === name).value
    expect(value('Inter')).toBe('Inter, sans-serif')
    expect(value('JetBrains Mono')).toBe('"JetBrains Mono", monospace')
    expect(value('Georgia')).toBe('Georgia, serif')
    expect(value('Zeta Sans')).toBe('"Zeta Sans", sans-serif')
  })

  it('keeps one entry per name without letter case, the later form winning', () => {
    const names = fontChoices(['inter', 'Alpha', 'ALPHA']).map((c) => c.name)
    expect(names.filter((n) => n.toLowerCase() === 'inter')).toEqual(['inter'])
    expect(names.filter((n) => n.toLowerCase() === 'alpha')).toEqual(['ALPHA'])
  })

  it('keeps names of letters and digits of any script, and leaves out names that could carry anything but a family', () => {
    const good = ['Gentium Básico', 'IPAexゴシック', 'Noto Sans ٣', 'Ok_Name-1.0', 'a'.repeat(128), 'ゴ'.repeat(128)]
    const bad = ['Tom & Jerry', 'x"; }', 'a'.repeat(129), 'ゴ'.repeat(129), '', 'Emoji 🙂', 'No\u00a0break', 42, null, 'semi;colon']
    const names = fontChoices([...bad, ...good]).map((c) => c.name)
    expect(names.filter((n) => !bundledFontFamilies.includes(n)).sort()).toEqual([...good].sort())
    expect(fontChoices(['IPAexゴシック']).find((c) => c.name === 'IPAexゴシック').value).toBe('"IPAexゴシック", sans-serif')
    expect(fontChoices('not a list').length).toBe(bundledFontFamilies.length)
  })
})

describe('fontFamilyName and fontAvailabilityNote', () => {
  it.each([
    ['"JetBrains Mono", monospace', 'JetBrains Mono'],
    ["'Kalam', cursive", 'Kalam'],
    ['  Inter , sans-serif', 'Inter'],
    ['Georgia', 'Georgia'],
    ['', ''],
  ])('%s names %s', (value, name) => expect(fontFamilyName(value)).toBe(name))

  it('notes a face that is not among the choices, by whether the list was read', () => {
    const choices = fontChoices(['Zeta Sans'])
    expect(fontAvailabilityNote('', choices, true)).toBe(null)
    expect(fontAvailabilityNote('"zeta sans", sans-serif', choices, true)).toBe(null)
    expect(fontAvailabilityNote('Inter, sans-serif', choices, false)).toBe(null)
    expect(fontAvailabilityNote('"Segoe UI", sans-serif', choices, true)).toBe(NOT_INSTALLED_NOTE)
    expect(fontAvailabilityNote('"Segoe UI", sans-serif', choices, false)).toBe(NOT_CHECKED_NOTE)
  })
})
