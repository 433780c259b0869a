// The most a note body may hold, checked without encoding short texts, and
// what counts as an empty note.
import { utf8Length } from './byte_spans.js'

export const BODY_LIMIT_BYTES = 1048576

/** Whether a body's HTML is over the limit in UTF-8 bytes. */
export function bodyTooLarge(html) {
  // A UTF-16 unit is at most three UTF-8 bytes, and at least one.
  if (html.length * 3 <= BODY_LIMIT_BYTES) return false
  if (html.length > BODY_LIMIT_BYTES) return true
  return utf8Length(html) > BODY_LIMIT_BYTES
}

/** A document with only white space and no atom but hard breaks. */
export function isBlankDoc(doc) {
  // Runs after every keystroke: it stops at the first thing that is not
  // blank, which in a note being typed is near the start.
  for (let i = 0; i < doc.childCount; i++) {
    const node = doc.child(i)
    if (node.isText) {
      if (/\S/.test(node.text)) return false
    } else if (node.isAtom) {
      if (node.type.name !== 'hardBreak') return false
    } else if (!isBlankDoc(node)) {
      return false
    }
  }
  return true
}
