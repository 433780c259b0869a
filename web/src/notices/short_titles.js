// Short names for notes in the page's messages. Pure functions.
import { cleanLabel } from '../format/labels.js'

/** The first non-blank line, its white space runs made one space. */
export function firstLine(text) {
  for (const line of String(text ?? '').split(/\r\n|\r|\n/)) {
    const squeezed = line.replace(/\s+/g, ' ').trim()
    if (squeezed !== '') return squeezed
  }
  return ''
}

/** The first line, cut to `max` characters (code points) at a word when it can. */
export function shortTitle(text, max) {
  const line = firstLine(text)
  const chars = [...line]
  if (chars.length <= max) return line
  // Where the last space lies is counted in characters too, not UTF-16 units.
  let kept = chars.slice(0, max)
  const space = kept.lastIndexOf(' ')
  if (space > max / 2) kept = kept.slice(0, space)
  return `${kept.join('').trimEnd()}…`
}

/** How notices name a note: a sealed note by its label, others by their plain text as it is (checklist boxes too). */
export function noticeTitle(note) {
  if (note.body == null || note.vaultLabel != null) return cleanLabel(note.vaultLabel) || 'Sealed note'
  const title = shortTitle(note.body.plainText ?? '', 40)
  return title === '' ? null : title
}

const countOf = (n) => (n === 1 ? '1 note' : `${n} notes`)

/** The texts of the stream's notices. */
export const streamNoticeTexts = Object.freeze({
  archived: (n) => `Archived ${countOf(n)}. Still searchable.`,
  trashed: (n) => `Moved ${countOf(n)} to Trash.`,
  purged: (n) => `Deleted ${countOf(n)} for good.`,
  purgeQuestion: (n) => `Delete ${countOf(n)} for good?`,
  moved: (n, stackName) => `Moved ${countOf(n)} to ${stackName}.`,
  oneTrashed: (title) => `Moved “${title}” to Trash.`,
  oneArchived: (title) => `Archived “${title}”.`,
  onePurged: (title) => `Deleted “${title}” for good.`,
  repeatDone: (date) => `Done. Back ${date}.`,
})
