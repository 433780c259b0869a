// How long ago a stamp was, in words: "just now", "5 minutes ago", "2 hours
// ago", "yesterday" or "on Mar 4".
import { dayNumber, shortDate } from '../format/dates.js'

const MINUTE = 60000
const HOUR = 3600000
const DAY = 86400000

const ago = (n, unit) => `${n} ${unit}${n === 1 ? '' : 's'} ago`

/**
 * The words for `stamp` seen at `now` (a Date or milliseconds). An unreadable
 * stamp answers null: calling bad data "just now" would pass it off as fresh.
 */
export function relativeTime(stamp, now) {
  const at = stamp instanceof Date ? stamp.getTime() : typeof stamp === 'string' ? Date.parse(stamp) : Number.NaN
  const current = now instanceof Date ? now.getTime() : now
  if (Number.isNaN(at) || !Number.isFinite(current)) return null
  const gone = current - at
  if (gone < MINUTE) return 'just now'
  if (gone < HOUR) return ago(Math.floor(gone / MINUTE), 'minute')
  if (gone < DAY) return ago(Math.floor(gone / HOUR), 'hour')
  if (dayNumber(current) - dayNumber(at) === 1) return 'yesterday'
  return `on ${shortDate(at, current)}`
}
