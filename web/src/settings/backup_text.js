// The texts of the Backups and Import & export pages: snapshot names and
// lines, warning sentences, the restore dialog's sync note and the results.
import { joinNames as joinAll, twinLabel } from '../sync/sync_text.js'
import { countLabel, formatBytes } from '../ui/counts.js'

export const KIND_LABELS = Object.freeze({
  daily: 'Daily',
  preRestore: 'Before a restore',
  preImport: 'Before an import',
  preMigration: 'Before an update',
  unrecognized: 'Unrecognized name',
})

// Built on first use: a date formatter loads the engine's calendar and time
// zone data, which the window otherwise need not hold until it shows a date.
let stampFormat = null
let clockFormat = null
const stampFormatter = () => (stampFormat ??= new Intl.DateTimeFormat('en-US', {
  month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit', second: '2-digit',
}))
const clockFormatter = () => (clockFormat ??= new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit' }))

const readStamp = (stamp) => {
  if (!stamp) return null
  const when = new Date(stamp)
  return Number.isNaN(when.getTime()) ? null : when
}

export const quoted = (id) => `“${id}”`

/** The snapshot's local date and time, or its id in curly quotes when the folder name is not ours. */
export function snapshotName(snapshot) {
  const when = readStamp(snapshot.takenAt)
  return when ? stampFormatter().format(when) : quoted(snapshot.id)
}

export const isNamed = (snapshot) => readStamp(snapshot.takenAt) !== null

export function snapshotLine(snapshot) {
  const notes = countLabel(snapshot.noteCount, 'note', 'notes')
  const counted = snapshot.attachmentCount > 0
    ? `${notes}, ${countLabel(snapshot.attachmentCount, 'picture', 'pictures')}` : notes
  return [KIND_LABELS[snapshot.kind] ?? KIND_LABELS.unrecognized, counted, formatBytes(snapshot.bytes)].join(' · ')
}

/** A back-end warning as a sentence: trimmed, capitalised, with a full stop. */
export function warningSentence(warning) {
  const text = (warning ?? '').trim()
  if (!text) return null
  const first = text[0].toUpperCase() + text.slice(1)
  return /[.!?]$/.test(first) ? first : `${first}.`
}

const withWarning = (text, warning) => {
  const sentence = warningSentence(warning)
  return sentence ? `${text} ${sentence}` : text
}

export function totalLine(snapshots) {
  const bytes = snapshots.reduce((sum, s) => sum + s.bytes, 0)
  return `${countLabel(snapshots.length, 'backup', 'backups')}, ${formatBytes(bytes)} in all`
}

export function backedUpText({ takenAt, warning }) {
  const when = readStamp(takenAt)
  return withWarning(when ? `Backed up at ${clockFormatter().format(when)}.` : 'Backed up.', warning)
}

export function restoredText({ snapshot, preRestore, warning }) {
  const from = isNamed(snapshot) ? `the backup from ${snapshotName(snapshot)}` : quoted(snapshot.id)
  return withWarning(
    `Restored ${from}. To go back, restore “${KIND_LABELS.preRestore}, ${snapshotName(preRestore)}” from this list.`,
    warning,
  )
}

export const deletedText = (snapshot) => (isNamed(snapshot)
  ? `Deleted the backup from ${snapshotName(snapshot)}.` : `Deleted ${quoted(snapshot.id)}.`)

/** Names joined in prose; more than three: the first two and how many others. */
export function joinNames(names) {
  if (names.length > 3) return `${names[0]}, ${names[1]} and ${names.length - 2} other stacks`
  return joinAll(names)
}

/** A synced stack's name, told apart from a same-named one by the PC it came from. */
export const syncedStackName = (row, rows) => twinLabel(row, rows)?.label ?? row.name

/** The restore dialog's note about syncing stacks; null when none syncs. */
export function syncNote(syncing, stackCount) {
  if (syncing.length === 0) return null
  if (syncing.length >= stackCount) return 'Every stack syncs, so each then catches up to your drive.'
  const tail = syncing.length === 1
    ? ' syncs, so it then catches up to your drive.' : ' sync, so they then catch up to your drive.'
  return `${joinNames(syncing)}${tail} This rolls back only your other stacks.`
}

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`

/** An export's result; `companion` adds the text export's re-import advice. */
export function exportedText(answer, companion) {
  if (answer == null) return 'Export canceled.'
  const text = `Exported ${plural(answer.exported, 'note', 'notes')}. Left out ${plural(answer.omittedVault, 'Vault entry', 'Vault entries')}.`
  return companion ? `${text} Keep the .txt and .txt.quillory.json files together for exact re-import.` : text
}

/** A typed keep count as the number to save, or null when it is to be dropped. */
export function keepCountFrom(text) {
  const trimmed = String(text).trim()
  if (trimmed === '') return null
  const n = Number(trimmed)
  if (!Number.isFinite(n)) return null
  return Math.min(4294967295, Math.max(0, Math.round(n)))
}
