// The words of sync: drive names, a stack's sync state, the twin label of a
// stack that shares its name, lists of PC names and the summaries of the
// Sync page. Pure functions of their arguments.
import { countLabel } from '../ui/counts.js'
import { relativeTime } from '../ui/relative_time.js'

/** The drives in the order their rows are listed. */
export const DRIVES = Object.freeze(['drive', 'onedrive'])
export const driveNames = Object.freeze({ drive: 'Google Drive', onedrive: 'OneDrive' })
/** The company whose sign-in page each drive's browser sign-in opens. */
export const driveCompanies = Object.freeze({ drive: 'Google', onedrive: 'Microsoft' })

export const noteCount = (n) => countLabel(n, 'note', 'notes')

/** The words of a stack's sync state; null for no state. */
export function syncStateWords(state, drive, lastSynced, now) {
  switch (state) {
    case 'synced': {
      const when = lastSynced && now ? relativeTime(lastSynced, now) : null
      return when ? `Synced ${when}` : 'Synced'
    }
    case 'syncing': return 'Syncing…'
    case 'offline': return 'Offline, will retry'
    case 'signIn': return `Sign in to ${driveNames[drive] ?? 'your drive'} again`
    case 'tooNew': return 'Needs a newer Quillory'
    case 'waiting': return 'Waiting for you'
    case 'failed': return 'Couldn’t sync this stack'
    case 'listingTooLong': return 'The drive’s list of files was too long to read, will retry'
    default: return null
  }
}

/** Names in prose: "A", "A and B", "A, B and C". */
export function joinNames(names) {
  if (names.length <= 1) return names[0] ?? ''
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`
}

export const nameKey = (name) => (name ?? '').trim().toLowerCase()

/**
 * A stack added from another PC that shares its name with other stacks here:
 * {label: "Work from Desk", line: "The second Work, added from Desk."}; null
 * for any other row.
 */
export function twinLabel(row, rows) {
  if (!row.addedFrom) return null
  const same = rows.filter((other) => other !== row && nameKey(other.name) === nameKey(row.name)).length
  if (same === 0) return null
  return {
    label: `${row.name} from ${row.addedFrom}`,
    line: `${same === 1 ? 'The second' : 'Another'} ${row.name}, added from ${row.addedFrom}.`,
  }
}

/**
 * The PCs that deleted notes, from the `devices` of a deletion (a name, or
 * null for a PC without one): at most three named (two when there are more
 * than three), then "another PC" or "N other PCs". `first` capitalises a
 * list that opens a sentence with no PC named.
 */
export function deletingPCs(devices, first = false) {
  const list = devices?.length ? devices : [null]
  const shown = list.filter((name) => name != null && name !== '').slice(0, list.length > 3 ? 2 : 3)
  const rest = list.length - shown.length
  const names = [...shown]
  if (rest === 1) names.push(shown.length === 0 && first ? 'Another PC' : 'another PC')
  else if (rest > 1) names.push(`${rest} other PCs`)
  return joinNames(names)
}

/** A held edit's title as the questions quote it. */
export const heldTitle = (title) => `“${title?.trim() ? title : 'Untitled note'}”`

const syncs = (row) => row.drive != null

/** The help of the Sync now row; `now` null (no clock) leaves the time out. */
export function statusSummary(status, now) {
  const rows = (status?.stacks ?? []).filter(syncs)
  if (rows.length === 0) return 'Nothing syncs yet. Turn a stack on below.'
  if (status.running) return 'Syncing…'
  // An unreadable stamp is left out rather than taken as the latest.
  const times = rows.map((row) => (row.lastSynced ? Date.parse(row.lastSynced) : Number.NaN)).filter((t) => !Number.isNaN(t))
  const when = now && times.length ? relativeTime(new Date(Math.max(...times)), now) : null
  const last = when ? `Last synced ${when}.` : null
  if (rows.some((row) => row.state === 'offline')) return last ? `Offline, will retry. ${last}` : 'Offline, will retry.'
  return last ?? 'Not synced yet.'
}

/** The help of a stack's row on the Sync page. */
export function rowSummary(row, now) {
  if (!row.drive || !row.state) return 'Off. Notes stay only on this PC.'
  return `${driveNames[row.drive]} · ${syncStateWords(row.state, row.drive, row.lastSynced, now)} · ${noteCount(row.notes)}`
}
