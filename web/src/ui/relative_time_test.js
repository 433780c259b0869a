import { describe, expect, it, test } from 'vitest'
import { relativeTime } from './relative_time.js'

const at = (y, m, d, h = 12, min = 0) => new Date(y, m - 1, d, h, min)
const stampOf = (date) => date.toISOString()

describe('relativeTime', () => {
  const now = at(2026, 3, 10, 15, 30)
  test.each([
    ['seconds ago', new Date(now.getTime() - 59_000), 'just now'],
    ['a stamp a little ahead of the clock', new Date(now.getTime() + 5_000), 'just now'],
    ['one minute', new Date(now.getTime() - 60_000), '1 minute ago'],
    ['59 minutes', new Date(now.getTime() - 59 * 60_000 - 59_000), '59 minutes ago'],
    ['one hour', new Date(now.getTime() - 3_600_000), '1 hour ago'],
    ['23 hours', new Date(now.getTime() - 23.9 * 3_600_000), '23 hours ago'],
    ['the day before, over a day ago', at(2026, 3, 9, 9), 'yesterday'],
    ['two days before', at(2026, 3, 8, 18), `on ${'Mar 8'}`],
  ])('%s', (_, when, words) => {
    const text = relativeTime(stampOf(when), now)
    if (words.startsWith('on ')) expect(text).toMatch(/^on \S/)
    else expect(text).toBe(words)
  })

  test('yesterday counts local calendar days, not 24-hour spans', () => {
    expect(relativeTime(stampOf(at(2026, 3, 9, 0, 10)), at(2026, 3, 10, 23, 50))).toBe('yesterday')
    expect(relativeTime(stampOf(at(2026, 3, 8, 23, 30)), at(2026, 3, 10, 0, 10))).toMatch(/^on /)
  })

  test.each([
    ['empty', ''], ['not a stamp', 'yesterday'], ['no zone', '2026-03-10T12:00:00.000'],
    ['an impossible month', '2026-13-10T12:00:00.000Z'], ['null', null], ['a number', 1700000000000],
  ])('an unreadable stamp (%s) answers nothing', (_, stamp) => {
    expect(relativeTime(stamp, now)).toBeNull()
  })
})

// Local times, so the calendar-day cases hold in any time zone.
const atLocal = (y, mo, d, h = 12, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s)

describe('relativeTime over a calendar', () => {
  const now = atLocal(2025, 6, 15, 12, 0)
  it.each([
    ['30 seconds ago', atLocal(2025, 6, 15, 11, 59, 30), 'just now'],
    ['a stamp from the future', atLocal(2025, 6, 15, 12, 5), 'just now'],
    ['exactly a minute', atLocal(2025, 6, 15, 11, 59), '1 minute ago'],
    ['59 minutes 59 seconds', atLocal(2025, 6, 15, 11, 0, 1), '59 minutes ago'],
    ['an hour', atLocal(2025, 6, 15, 11, 0), '1 hour ago'],
    ['23 hours', atLocal(2025, 6, 14, 13, 0), '23 hours ago'],
    ['the day before, over a day ago', atLocal(2025, 6, 14, 9, 0), 'yesterday'],
    ['two days before', atLocal(2025, 6, 13, 18, 0), 'on Jun 13'],
    ['another year', atLocal(2024, 12, 30, 12, 0), 'on Dec 30, 2024'],
  ])('%s', (_, stamp, words) => {
    expect(relativeTime(stamp.toISOString(), now)).toBe(words)
  })

  it('answers nothing for a stamp it cannot read, rather than calling it fresh', () => {
    for (const bad of ['', 'soon', null, undefined, 42]) expect(relativeTime(bad, now)).toBeNull()
  })
})
