// The import screen's fixed texts and formatters: outcome and encoding
// labels, the filters, note sizes, file times, the report's error texts, the
// time of the backup an import made, its problems and the foot's summary.
import { importSummary } from './import_model.js'

const MB = 1048576

export const NOTE_LIMIT_BYTES = MB

export const FILTERS = Object.freeze([
  ['all', 'All'], ['create', 'New'], ['update', 'Updates'], ['unchanged', 'Unchanged'], ['held', 'Waiting'],
  ['trashed', 'In the Trash'], ['oversized', 'Too long'], ['secret', 'Possible secrets'],
])

/** Whether a piece shows under a filter. */
export function pieceMatches(piece, filter) {
  if (filter === 'all') return true
  const { check } = piece
  if (!check) return false
  if (filter === 'secret') return (check.secretLike?.length ?? 0) > 0
  return check.outcome === filter
}

export function outcomeLabel(outcome, vaultOpen) {
  switch (outcome) {
    case 'create': return 'New note'
    case 'update': return 'Updates its note'
    case 'unchanged': return 'Unchanged'
    case 'held': return vaultOpen ? 'Waiting on you' : 'Waiting for the Vault'
    case 'trashed': return 'In the Trash'
    case 'oversized': return 'Too long'
    default: return 'Checking…'
  }
}

const ENCODINGS = {
  'utf-8': 'UTF-8', 'utf-8-bom': 'UTF-8 with BOM', 'utf-16le': 'UTF-16 LE', 'utf-16be': 'UTF-16 BE', 'windows-1252': 'Windows-1252',
}

export const encodingLabel = (name) => ENCODINGS[name] ?? String(name ?? '')

const oneDecimal = new Intl.NumberFormat('en-US', { minimumFractionDigits: 1, maximumFractionDigits: 1 })
const whole = new Intl.NumberFormat('en-US')

/** A note's size: MB with one decimal and no ".0" from 1 MB on, else whole KB (at least 1). */
export function noteSizeText(bytes) {
  if (bytes >= MB) return `${oneDecimal.format(bytes / MB).replace(/\.0$/, '')} MB`
  return `${whole.format(Math.max(1, Math.round(bytes / 1024)))} KB`
}

let modifiedZone = null
let modifiedFormat = null

export function formatModified(time) {
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone
  if (!modifiedFormat || zone !== modifiedZone) {
    modifiedZone = zone
    modifiedFormat = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit' })
  }
  const date = new Date(time)
  return Number.isNaN(date.getTime()) ? '' : modifiedFormat.format(date)
}

export function importErrorText(code, message) {
  switch (code) {
    case 'vault_locked': return 'The Vault locked while this import ran, so nothing from this file was written. Unlock the Vault and import this file again.'
    case 'not_found': return 'The stack it was going into is gone. Pick another stack and import it again.'
    case 'imported_into_another_stack': return 'It was imported into another stack before, so it can only go back there.'
    default: return message ?? ''
  }
}

// Built on first use, like modifiedFormat: the window need not load the
// engine's calendar data before it shows a date.
let timeOfDay = null
let monthDay = null

/** "3:07 PM today" or "3:07 PM on Mar 4" from a snapshot name ending yyyymmdd-hhmmss (UTC); null otherwise. */
export function snapshotTimeLabel(name, now = new Date()) {
  const m = /(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})$/.exec(String(name ?? ''))
  if (!m) return null
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number)
  const date = new Date(Date.UTC(y, mo - 1, d, h, mi, s))
  if (Number.isNaN(date.getTime()) || date.getUTCFullYear() !== y || date.getUTCMonth() !== mo - 1 || date.getUTCDate() !== d
    || h > 23 || mi > 59 || s > 59) return null
  const today = date.getFullYear() === now.getFullYear() && date.getMonth() === now.getMonth() && date.getDate() === now.getDate()
  timeOfDay ??= new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit' })
  monthDay ??= new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' })
  return `${timeOfDay.format(date)}${today ? ' today' : ` on ${monthDay.format(date)}`}`
}

/** A piece's text counts as long: 400 UTF-16 units or more, or more than 5 lines. */
export const isLongText = (text) => text.length >= 400 || text.split('\n').length > 5

/** A problem for the screen's message line; `retry` makes its button check again. */
export const importProblem = (lead, text, retry = false) => ({ tone: 'problem', lead, text, retry })

/** An error's message, or the thing itself as text. */
export const messageOf = (error) => error?.message ?? String(error ?? '')

/** The line at the foot that says what the import will do, or null. */
export function importSumText({ phase, rereading, totals, checkFailed, vaultOpen }) {
  if (phase === 'reading') return 'Reading. Nothing is written until you press Import.'
  if (phase === 'importing') return 'Importing. The report comes next.'
  if (phase === 'done') return null
  if (rereading) return 'Reading the files again. Your answers are kept.'
  if (!totals) return 'Working out what this import will do…'
  if (checkFailed) return `Couldn’t check your last change, so this is from before it: ${importSummary(totals, vaultOpen)}`
  return importSummary(totals, vaultOpen)
}
