// The cards' text rules: tag comparison, long texts, copy for AI, first
// phone and link, the tag field's parsing and the foot actions of hints.
import { describe, expect, it } from 'vitest'
import { namesToAdd } from './CardActions.jsx'
import { copyForAiText, firstPhone, firstUrl, isLongText, kindsFor, tagKey } from './card_text.js'
import { linkPreviewTarget, noteFootActions } from './foot_actions.js'
import { showableTagName } from './TagChip.jsx'

const noteWith = (plainText, hints, extra = {}) => ({ id: 'n', kind: 'note', body: { html: '', plainText }, hints, ...extra })
const span = (text, part) => {
  const start = new TextEncoder().encode(text.slice(0, text.indexOf(part))).length
  return { start, end: start + new TextEncoder().encode(part).length }
}

describe('card text', () => {
  it('compares tag names by ASCII letter case only', () => {
    expect(tagKey('Work-ÄB')).toBe('work-Äb')
  })

  it('counts a surrogate pair as one character for a long text', () => {
    expect(isLongText(`${'a'.repeat(398)}😀`)).toBe(false)
    expect(isLongText(`${'a'.repeat(399)}😀`)).toBe(true)
  })

  it('quotes the stack and a 60-character title for AI, cut at 60 when the last space is early', () => {
    const first = `${'word '.repeat(5)}${'x'.repeat(60)}`
    const text = `${first}\nsecond line`
    const out = copyForAiText(text, 'Work')
    expect(out.startsWith('From my Quillory stack "Work", the note "')).toBe(true)
    expect(out).toContain(`"${first.slice(0, 60)}…":\n\n${text}`)
  })

  it('reads the first phone and link through byte spans', () => {
    const text = 'Café 555-0100 at example.com/menu'
    const note = noteWith(text, { phones: [span(text, '555-0100')], urls: [span(text, 'example.com/menu')] })
    expect(firstPhone(note)).toBe('555-0100')
    expect(firstUrl(note)).toBe('https://example.com/menu')
    expect(firstPhone({ ...note, body: null })).toBeNull()
  })

  it('offers the note’s own kind after the ten kinds', () => {
    expect(kindsFor('image').slice(-2)).toEqual(['long', 'image'])
    expect(kindsFor('todo')).toHaveLength(10)
  })

  it('adds typed tags without case repeats or tags the note has', () => {
    expect(namesToAdd('Alpha, alpha , BETA,, gamma', ['beta'])).toEqual(['Alpha', 'gamma'])
  })

  it.each([
    ['ok', true], ['x'.repeat(64), true], ['x'.repeat(65), false], ['a\tb', false], ['  ', false], ['a\u0085b', false],
  ])('shows the tag %j as a link: %s', (name, showable) => {
    expect(showableTagName(name)).toBe(showable)
  })
})

describe('foot actions', () => {
  const labels = (note) => noteFootActions(note).map((a) => a.label)

  it('tracks parcels without spaces and refuses short numbers', () => {
    const text = '1Z 999 AA1 0123456784 and 123456789'
    const note = noteWith(text, {
      tracking: [{ carrier: 'ups', span: span(text, '1Z 999 AA1 0123456784') }, { carrier: 'usps', span: span(text, '123456789') }],
    })
    const actions = noteFootActions(note)
    expect(actions).toHaveLength(1)
    expect(actions[0].label).toBe('Track with UPS')
    expect(actions[0].value).toContain('tracknum=1Z999AA10123456784')
  })

  it('leaves "Open link" to a link note and offers it on a to-do', () => {
    const text = 'see example.com'
    const hints = { urls: [span(text, 'example.com')] }
    expect(labels(noteWith(text, hints, { kind: 'link' }))).toEqual([])
    expect(labels(noteWith(text, hints, { kind: 'todo' }))).toEqual(['Open link'])
  })

  it('copies distinct 3- and 6-digit colours only', () => {
    const text = '#abc #ABC #abc #a1b2c3d4 #f5c518'
    const spans = ['#abc', '#ABC', '#a1b2c3d4', '#f5c518'].map((c) => span(text, c))
    spans.push({ ...spans[0] })
    expect(labels(noteWith(text, { colors: spans }))).toEqual(['Copy #abc', 'Copy #ABC', 'Copy #f5c518'])
  })

  it('orders mail, map, path, part and phone; none for a sealed note', () => {
    const text = 'me@a.example 1 Main St C:\\x P-100 555-0100'
    const note = noteWith(text, {
      emails: [span(text, 'me@a.example')], addresses: [span(text, '1 Main St')], paths: [span(text, 'C:\\x')],
      part: span(text, 'P-100'), phones: [span(text, '555-0100')],
    })
    expect(labels(note)).toEqual(['Copy email', 'Open mail', 'Looks like an address · Maps', 'Open in file manager', 'Search part', 'Copy number'])
    expect(noteFootActions(note).find((a) => a.label === 'Open mail').value).toBe('mailto:me%40a.example')
    expect(labels({ ...note, body: null })).toEqual([])
    expect(labels({ ...note, kind: 'phone' })).not.toContain('Copy number')
  })

  it('previews a link by its host without www, and nothing when it does not parse', () => {
    const text = 'www.Example.com/a'
    expect(linkPreviewTarget(noteWith(text, { urls: [span(text, text)] }))).toEqual({ address: 'https://www.Example.com/a', domain: 'example.com' })
    const bad = 'http://'
    expect(linkPreviewTarget(noteWith(bad, { urls: [span(bad, bad)] }))).toBeNull()
  })
})
