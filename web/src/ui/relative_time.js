// How long ago a stamp was, in words: "just now", "5 minutes ago", "2 hours
// ago", "yesterday" or "on Mar 4". A stamp that cannot be read answers null,
// so a caller shows nothing rather than pass bad data off as fresh.
import { dayNumber, shortDate } from '../format/dates.js'

const MINUTE_MS = 60_000
const HOUR_MS = 3_600_000
const DAY_MS = 86_400_000
const STAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d{1,9})?Z$/

const ago = (n, unit) => `${n} ${unit}${n === 1 ? '' : 's'} ago`

function readStamp(stamp) {
  if (stamp instanceof Date) return stamp.getTime()
  if (typeof stamp !== 'string' || !STAMP.test(stamp)) return Number.NaN
  return Date.parse(stamp)
}

/** `stamp`: stamp text (UTC, ending in Z) or a Date; `now`: a Date or milliseconds. */
export function relativeTime(stamp, now) {
  const at = readStamp(stamp)
  const current = now instanceof Date ? now.getTime() : now
  if (Number.isNaN(at) || typeof current !== 'number' || !Number.isFinite(current)) return null
  const gone = current - at
  if (gone < MINUTE_MS) return 'just now'
  if (gone < HOUR_MS) return ago(Math.floor(gone / MINUTE_MS), 'minute')
  if (gone < DAY_MS) return ago(Math.floor(gone / HOUR_MS), 'hour')
  if (dayNumber(current) - dayNumber(at) === 1) return 'yesterday'
  return `on ${shortDate(at, current)}`
}
