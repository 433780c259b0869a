import { describe, expect, it } from 'vitest'
import { relativeTime } from './relative_time.js'

// Local times, so the calendar-day cases hold in any time zone.
const at = (y, mo, d, h = 12, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s)

describe('relativeTime', () => {
  const now = at(2025, 6, 15, 12, 0)
  it.each([
    ['30 seconds ago', at(2025, 6, 15, 11, 59, 30), 'just now'],
    ['a stamp from the future', at(2025, 6, 15, 12, 5), 'just now'],
    ['exactly a minute', at(2025, 6, 15, 11, 59), '1 minute ago'],
    ['59 minutes 59 seconds', at(2025, 6, 15, 11, 0, 1), '59 minutes ago'],
    ['an hour', at(2025, 6, 15, 11, 0), '1 hour ago'],
    ['23 hours', at(2025, 6, 14, 13, 0), '23 hours ago'],
    ['the day before, over a day ago', at(2025, 6, 14, 9, 0), 'yesterday'],
    ['two days before', at(2025, 6, 13, 18, 0), 'on Jun 13'],
    ['another year', at(2024, 12, 30, 12, 0), 'on Dec 30, 2024'],
  ])('%s', (_, stamp, words) => {
    expect(relativeTime(stamp.toISOString(), now)).toBe(words)
  })

  it('answers nothing for a stamp it cannot read, rather than calling it fresh', () => {
    for (const bad of ['', 'soon', null, undefined, 42]) expect(relativeTime(bad, now)).toBeNull()
  })
})
