// Date texts every screen writes the same way, in en-US and the PC's time
// zone (or the system's own numeric format when the user asks for it), and
// the grouping of a stream into heads and notes. Pure functions of their
// arguments and the current time zone.
import { kindLabels } from '../capture/kinds.js'

const DAY_MS = 86400000

const SHAPES = {
  weekdayDate: { weekday: 'short', month: 'short', day: 'numeric' },
  weekdayDateYear: { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' },
  month: { month: 'long' },
  monthYear: { month: 'long', year: 'numeric' },
  date: { month: 'short', day: 'numeric' },
  dateYear: { month: 'short', day: 'numeric', year: 'numeric' },
  time: { hour: 'numeric', minute: '2-digit' },
  weekday: { weekday: 'short' },
  full: { weekday: 'long', month: 'long', day: 'numeric' },
  fullYear: { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' },
}

let cachedZone = null
let cachedFormats = null
let zoneCheckedAt = 0

const currentZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone
// Asking for the zone builds a whole formatter, as costly as the text itself;
// a stream of thousands of notes writes hundreds of heads at once. The zone is
// asked again once a second at most, so a change shows within that second.
const ZONE_RECHECK_MS = 1000

/** The named en-US formats, built again when the time zone changes. */
export function dateFormats() {
  const at = Date.now()
  if (cachedFormats === null || Math.abs(at - zoneCheckedAt) >= ZONE_RECHECK_MS) {
    zoneCheckedAt = at
    const zone = currentZone()
    if (cachedFormats === null || zone !== cachedZone) {
      cachedZone = zone
      cachedFormats = Object.fromEntries(Object.entries(SHAPES).map(
        ([name, shape]) => [name, new Intl.DateTimeFormat('en-US', shape)]))
    }
  }
  return cachedFormats
}

const toDate = (time) => (time instanceof Date ? time : new Date(time))
const write = (name, time) => dateFormats()[name].format(toDate(time))

/** The local calendar day of a time as a count of days. */
export function dayNumber(time) {
  const d = toDate(time)
  return Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY_MS)
}

const sameYear = (time, now) => toDate(time).getFullYear() === toDate(now).getFullYear()
const daysBefore = (time, now) => dayNumber(now) - dayNumber(time)

export function shortDay(time, now) {
  const d = daysBefore(time, now)
  if (d === 0) return 'Today'
  if (d === 1) return 'Yesterday'
  const same = sameYear(time, now)
  if (d < 7) return write(same ? 'weekdayDate' : 'weekdayDateYear', time)
  return write(same ? 'date' : 'dateYear', time)
}

export function dayHeading(time, now) {
  const d = daysBefore(time, now)
  const text = write(sameYear(time, now) ? 'full' : 'fullYear', time)
  if (d === 0) return `Today · ${text}`
  if (d === 1) return `Yesterday · ${text}`
  return text
}

export function shortDate(time, now) {
  return write(sameYear(time, now) ? 'date' : 'dateYear', time)
}

export function dueLabel(due, now) {
  const d = dayNumber(due) - dayNumber(now)
  if (d === 0) return 'Due today'
  if (d === 1) return 'Due tomorrow'
  if (d >= 2 && d <= 6) return `Due ${write('weekday', due)}`
  return `Due ${shortDate(due, now)}`
}

const WEEKDAYS = {
  monday: 'Monday', tuesday: 'Tuesday', wednesday: 'Wednesday', thursday: 'Thursday',
  friday: 'Friday', saturday: 'Saturday', sunday: 'Sunday',
}

export function repeatLabel({ unit, every, weekday }) {
  if (unit === 'week' && WEEKDAYS[weekday]) {
    const day = WEEKDAYS[weekday]
    if (every === 1) return `Every ${day}`
    if (every === 2) return `Every other ${day}`
    return `Every ${every} weeks on ${day}`
  }
  if (every === 1) return `Every ${unit}`
  if (every === 2) return `Every other ${unit}`
  return `Every ${every} ${unit}s`
}

const NUMERIC_DATE = { year: 'numeric', month: 'numeric', day: 'numeric' }
const NUMERIC_MONTH = { year: 'numeric', month: 'numeric' }
const localeFor = (format) => (format === 'system' ? undefined : 'en-US')

export function numericDate(time, format) {
  return new Intl.DateTimeFormat(localeFor(format), NUMERIC_DATE).format(toDate(time))
}

function numericMonth(time, format) {
  return new Intl.DateTimeFormat(localeFor(format), NUMERIC_MONTH).format(toDate(time))
}

export function cardTime(created, withDay, now, format = 'written') {
  const clock = write('time', created)
  const day = format === 'written' ? shortDay(created, now) : numericDate(created, format)
  return { shown: withDay ? `${day} · ${clock}` : clock, day, clock }
}

function headOf(row, now, sort) {
  if (row.pinned) return { key: 'head:pinned', type: 'pinned' }
  if (sort === 'newest' || sort === 'oldest') {
    const created = toDate(row.createdAt)
    if (daysBefore(created, now) >= 7) {
      return { key: `head:month:${created.getFullYear()}-${created.getMonth()}`, type: 'month', time: created }
    }
    return { key: `head:day:${dayNumber(created)}`, type: 'day', time: created }
  }
  if (sort === 'kind') return { key: `head:kind:${row.kind}`, type: 'kind', kind: row.kind }
  if (sort === 'manual') return { key: 'head:manual', type: 'manual' }
  return { key: 'head:touched', type: 'touched' }
}

function headLabel(head, now, format) {
  switch (head.type) {
    case 'pinned': return 'Pinned'
    case 'month':
      if (format === 'written') return write(sameYear(head.time, now) ? 'month' : 'monthYear', head.time)
      return numericMonth(head.time, format)
    case 'day':
      return format === 'written' ? dayHeading(head.time, now) : numericDate(head.time, format)
    case 'kind': return kindLabels[head.kind]?.label ?? head.kind
    case 'manual': return 'Manual order'
    default: return 'Last touched'
  }
}

const MAX_TRAIL = 6

// The local midnight that starts the sixth day before `now`'s: a note created
// before it is a week or more old and goes under its month.
function recentStart(now) {
  const n = toDate(now)
  return new Date(n.getFullYear(), n.getMonth(), n.getDate() - 6).getTime()
}

// The times [from, to) a dated head covers: its local day, or its local month
// up to the recent days, which have heads of their own.
function headSpan(head, recent) {
  const t = head.time
  if (head.type === 'day') {
    return [new Date(t.getFullYear(), t.getMonth(), t.getDate()).getTime(),
      new Date(t.getFullYear(), t.getMonth(), t.getDate() + 1).getTime()]
  }
  return [new Date(t.getFullYear(), t.getMonth(), 1).getTime(),
    Math.min(new Date(t.getFullYear(), t.getMonth() + 1, 1).getTime(), recent)]
}

const timeOf = (time) => (typeof time === 'string' ? Date.parse(time) : toDate(time).getTime())

/**
 * The stream's entries: heads with their notes, in the rows' order. A note's
 * `place` is its row's position among all the rows, heads not counted.
 */
export function groupStream(rows, now, sort = 'newest', format = 'written') {
  const entries = []
  let place = 0
  let current = null
  let even = true
  let dated = false
  // The current dated head's times: a row inside them joins it without its
  // calendar day worked out again (the rows come in time order, so most do).
  let span = null
  const recent = sort === 'newest' || sort === 'oldest' ? recentStart(now) : 0
  const markLast = () => {
    const last = entries[entries.length - 1]
    if (last?.type === 'note') last.last = true
  }
  for (const row of rows) {
    let same = false
    if (span !== null && !row.pinned) {
      const t = timeOf(row.createdAt)
      same = t >= span[0] && t < span[1]
    }
    if (!same) {
      const head = headOf(row, now, sort)
      if (current === null || head.key !== current.key) {
        markLast()
        even = current === null ? false : !even
        current = {
          type: 'head', key: head.key, label: headLabel(head, now, format),
          count: 0, trail: [], pinned: head.type === 'pinned', even,
        }
        entries.push(current)
        dated = head.type === 'pinned' || head.type === 'month' || !(sort === 'newest' || sort === 'oldest')
      }
      span = head.type === 'day' || head.type === 'month' ? headSpan(head, recent) : null
    }
    current.count++
    if (row.color && current.trail.length < MAX_TRAIL && !current.trail.includes(row.color)) {
      current.trail.push(row.color)
    }
    entries.push({ type: 'note', key: `note:${row.id}`, row, place: place++, dated, last: false })
  }
  markLast()
  return entries
}

export function flatStream(rows) {
  return rows.map((row, place) => ({ type: 'note', key: `note:${row.id}`, row, place, dated: false, last: false }))
}
