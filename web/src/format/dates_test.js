// Dates and labels read the same everywhere: day texts, due chips, repeats
// and the grouping of a stream into heads.
import { describe, expect, it } from 'vitest'
import { cardTime, dayHeading, dayNumber, dueLabel, groupStream, repeatLabel, shortDay } from './dates.js'
import { cleanLabel, labelProblem } from './labels.js'

const at = (y, m, d, h = 12, min = 0) => new Date(y, m - 1, d, h, min)
const NOW = at(2025, 3, 10, 0, 1) // Monday, Mar 10, 2025, 00:01
// The local midnight from which a note is less than a week old.
const recentEdge = () => at(2025, 3, 4, 0, 0)

describe('day texts', () => {
  it.each([
    ['yesterday at 23:59', at(2025, 3, 9, 23, 59), 'Yesterday'],
    ['today', at(2025, 3, 10, 0, 0), 'Today'],
    ['four days ago', at(2025, 3, 6), 'Thu, Mar 6'],
    ['a week ago', at(2025, 3, 3), 'Mar 3'],
    ['last year', at(2024, 3, 4), 'Mar 4, 2024'],
  ])('shortDay: %s', (_, time, text) => expect(shortDay(time, NOW)).toBe(text))

  it('writes the year of a recent day in another year', () => {
    expect(shortDay(at(2024, 12, 31), at(2025, 1, 2))).toBe('Tue, Dec 31, 2024')
  })

  it('heads today and yesterday', () => {
    expect(dayHeading(at(2025, 3, 10), NOW)).toBe('Today · Monday, March 10')
    expect(dayHeading(at(2025, 3, 9), NOW)).toBe('Yesterday · Sunday, March 9')
    expect(dayHeading(at(2024, 3, 4), NOW)).toBe('Monday, March 4, 2024')
  })

  it.each([
    [at(2025, 3, 10, 23), 'Due today'],
    [at(2025, 3, 11), 'Due tomorrow'],
    [at(2025, 3, 14), 'Due Fri'],
    [at(2025, 3, 8), 'Due Mar 8'],
    [at(2026, 1, 2), 'Due Jan 2, 2026'],
  ])('dueLabel(%s)', (due, text) => expect(dueLabel(due, NOW)).toBe(text))

  it.each([
    [{ unit: 'week', every: 2, weekday: 'friday' }, 'Every other Friday'],
    [{ unit: 'week', every: 1, weekday: 'monday' }, 'Every Monday'],
    [{ unit: 'week', every: 3, weekday: 'sunday' }, 'Every 3 weeks on Sunday'],
    [{ unit: 'month', every: 3 }, 'Every 3 months'],
    [{ unit: 'day', every: 1 }, 'Every day'],
    [{ unit: 'weekday', every: 2 }, 'Every other weekday'],
  ])('repeatLabel(%j)', (rule, text) => expect(repeatLabel(rule)).toBe(text))

  it('writes card times in words or numbers', () => {
    expect(cardTime(at(2025, 3, 9, 15, 7), true, NOW)).toEqual({ shown: 'Yesterday · 3:07 PM', day: 'Yesterday', clock: '3:07 PM' })
    expect(cardTime(at(2025, 3, 4, 15, 7), false, NOW, 'short').shown).toBe('3:07 PM')
    expect(cardTime(at(2025, 3, 4, 15, 7), true, NOW, 'short').day).toBe('3/4/2025')
  })
})

describe('groupStream', () => {
  const row = (id, created, extra = {}) => ({ id, createdAt: created.toISOString(), kind: 'note', color: null, pinned: false, ...extra })

  it('gives every row the head its own local day and age give it, in either time order', () => {
    // Rows one to 37 hours apart over a year and a half, around the week's
    // edge, month ends and the zone's clock changes; each row's expected head
    // is worked out on its own.
    const times = []
    let t = NOW.getTime() + 3 * 3600000
    let seed = 7
    while (t > NOW.getTime() - 540 * 86400000) {
      times.push(t)
      seed = (seed * 48271) % 2147483647
      t -= 3600000 * (1 + (seed % 37)) + (seed % 60000)
    }
    times.push(recentEdge().getTime(), recentEdge().getTime() - 1)
    times.sort((a, b) => b - a)
    const expectedKey = (ms) => {
      const d = new Date(ms)
      if (dayNumber(NOW) - dayNumber(d) >= 7) return `head:month:${d.getFullYear()}-${d.getMonth()}`
      return `head:day:${dayNumber(d)}`
    }
    for (const order of ['newest', 'oldest']) {
      const sorted = order === 'newest' ? times : [...times].reverse()
      const rows = sorted.map((ms, i) => row(`n${i}`, new Date(ms)))
      const heads = []
      for (const e of groupStream(rows, NOW, order)) {
        if (e.type === 'head') heads.push(e.key)
        else expect([e.row.id, heads.at(-1)]).toEqual([e.row.id, expectedKey(Date.parse(e.row.createdAt))])
      }
      expect(new Set(heads).size).toBe(heads.length)
    }
  })

  it('puts pinned rows under one dated head, then days, then months', () => {
    const rows = [
      row('p1', at(2025, 1, 1), { pinned: true, color: 'pink' }),
      row('p2', at(2025, 3, 9), { pinned: true, color: 'pink' }),
      row('d1', at(2025, 3, 10, 0, 0), { color: 'blue' }),
      row('d2', at(2025, 3, 4), { color: 'teal' }),
      row('m1', at(2025, 3, 3), { color: 'yellow' }),
      row('m2', at(2025, 2, 20)),
    ]
    const entries = groupStream(rows, NOW)
    const heads = entries.filter((e) => e.type === 'head')
    expect(heads.map((h) => [h.key, h.label, h.count, h.even])).toEqual([
      ['head:pinned', 'Pinned', 2, false],
      [expect.stringMatching(/^head:day:/), 'Today · Monday, March 10', 1, true],
      [expect.stringMatching(/^head:day:/), 'Tuesday, March 4', 1, false],
      ['head:month:2025-2', 'March', 1, true],
      ['head:month:2025-1', 'February', 1, false],
    ])
    expect(heads[0].trail).toEqual(['pink'])
    const notes = entries.filter((e) => e.type === 'note')
    // A note's place counts the notes before it, not the heads between them.
    expect(notes.map((n) => [n.row.id, n.place, n.dated, n.last])).toEqual([
      ['p1', 0, true, false], ['p2', 1, true, true], ['d1', 2, false, true], ['d2', 3, false, true], ['m1', 4, true, true], ['m2', 5, true, true],
    ])
  })

  it('writes heads in the short format', () => {
    const entries = groupStream([row('a', at(2025, 3, 4)), row('b', at(2024, 3, 4))], NOW, 'newest', 'short')
    expect(entries.filter((e) => e.type === 'head').map((h) => h.label)).toEqual(['3/4/2025', '3/2024'])
  })

  it('heads by kind, manual order and last touched', () => {
    expect(groupStream([row('a', NOW, { kind: 'todo' })], NOW, 'kind')[0].label).toBe('To-do')
    expect(groupStream([row('a', NOW)], NOW, 'manual')[0].label).toBe('Manual order')
    expect(groupStream([row('a', NOW)], NOW, 'touched')[0].label).toBe('Last touched')
  })
})

describe('sealed note labels', () => {
  it.each([
    ['zero-width spaces only', '\u200B\u200B', 'A label needs 1 to 80 characters.'],
    ['80 emoji', '😀'.repeat(80), null],
    ['81 letters', 'a'.repeat(81), 'A label needs 1 to 80 characters.'],
    ['a bank name', ' Bank ', null],
  ])('%s', (_, text, problem) => expect(labelProblem(text)).toBe(problem))

  it('removes direction controls and trims', () => {
    expect(cleanLabel(' \u202Ebank\u2066 ')).toBe('bank')
  })
})
