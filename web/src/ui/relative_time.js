// How long ago a stamp was, in words: "just now", "5 minutes ago",
// "yesterday", "on Mar 4". A stamp that cannot be read answers null, so a
// caller shows nothing rather than report bad data as fresh.
import { dayNumber, shortDate } from '../format/dates.js'

const MINUTE_MS = 60_000
const HOUR_MS = 3_600_000
const DAY_MS = 86_400_000
const STAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d{1,9})?Z$/

const ago = (n, unit) => `${n} ${unit}${n === 1 ? '' : 's'} ago`

/** `stamp`: stamp text (UTC, ending in Z); `now`: a Date. */
export function relativeTime(stamp, now) {
  if (typeof stamp !== 'string' || !STAMP.test(stamp)) return null
  const at = new Date(stamp)
  if (Number.isNaN(at.getTime()) || !(now instanceof Date) || Number.isNaN(now.getTime())) return null
  const since = now.getTime() - at.getTime()
  if (since < MINUTE_MS) return 'just now'
  if (since < HOUR_MS) return ago(Math.floor(since / MINUTE_MS), 'minute')
  if (since < DAY_MS) return ago(Math.floor(since / HOUR_MS), 'hour')
  if (dayNumber(now) - dayNumber(at) === 1) return 'yesterday'
  return `on ${shortDate(at, now)}`
}
