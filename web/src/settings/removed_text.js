// How the Archive & Trash list writes a removed note: its one-line text (a
// sealed note shows only its label) and the day it left its stack.
import { cleanLabel } from '../format/labels.js'

const MAX_TEXT = 120

/** The line for a removed note {body: {plainText} | null, vaultLabel}. */
export function removedText(note) {
  if (note.body == null) return `🔒 ${cleanLabel(note.vaultLabel ?? '') || 'Sealed note'}`
  const text = String(note.body.plainText ?? '').trim().replace(/\s+/g, ' ')
  if (text === '') return 'Empty note'
  const chars = [...text]
  return chars.length > MAX_TEXT ? `${chars.slice(0, MAX_TEXT).join('')}…` : text
}

/** The local date of a stamp in the web view's own locale, or null for an empty or unreadable one. */
export function removedDate(stamp, locale = undefined) {
  if (!stamp) return null
  const time = new Date(stamp)
  if (Number.isNaN(time.getTime())) return null
  return time.toLocaleDateString(locale, { month: 'short', day: 'numeric', year: 'numeric' })
}

/** "Showing the 200 most recent of 250. …", or null when every row is shown. */
export function shownLine(shown, total) {
  return total > shown ? `Showing the ${shown} most recent of ${total}. Put some back, and the rest follow.` : null
}
