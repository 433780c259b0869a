// Typing held while a card's edit opens. Opening waits for the open edit to
// settle and for the card's editor to be made; keys typed meanwhile would
// land on no editor (or work a card's shortcut). From the press that asks for
// the edit until the editor has the focus, plain characters (and Backspace
// over them) are held, then handed to that editor. Another editable place
// that has the focus keeps its keys. A hold that no editor takes ends at the
// next press of the pointer, or after HOLD_LIMIT_MS. One hold at a time; the
// page is single-threaded.
//
// The web view queues pointer and key events apart, so while the page lags a
// key typed right after a double-click can come before the double-click
// does, onto the card it selected. Such keys, typed on the card within
// STRAY_MS of the first press of the pointer on it and worth nothing to it
// (no shortcut), go first into an edit of that card that starts within
// STRAY_MS of the press too.

export const HOLD_LIMIT_MS = 10000
export const STRAY_MS = 1500

let hold = null
let stray = null // { noteId, at, keys }

const recent = () => stray && performance.now() - stray.at <= STRAY_MS

/** A first press of the pointer on the card `noteId` (not the second of a double-click). */
export function cardPressed(noteId) {
  stray = { noteId, at: performance.now(), keys: [] }
}

/** A plain key the card `noteId` did nothing with. */
export function strayCardKey(noteId, key) {
  if (recent() && stray.noteId === noteId && key.length === 1) stray.keys.push(key)
}

const editableFocus = () => {
  const active = document.activeElement
  return !!active && (active.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(active.tagName))
}

/** Starts holding the typing for the card `noteId`, ending any earlier hold. */
export function holdTyping(noteId) {
  dropHeldTyping()
  const keys = recent() && stray.noteId === noteId ? stray.keys : []
  stray = null
  const onKeyDown = (event) => {
    if (event.defaultPrevented || event.isComposing || event.ctrlKey || event.altKey || event.metaKey) return
    if (editableFocus()) return
    if (event.key.length === 1) keys.push(event.key)
    else if (event.key === 'Backspace' && keys.length > 0) keys.pop()
    else return
    event.preventDefault()
    event.stopPropagation()
  }
  const onPress = () => dropHeldTyping()
  document.addEventListener('keydown', onKeyDown, true)
  // Added after this press has passed, so only a later one ends the hold.
  const later = setTimeout(() => document.addEventListener('pointerdown', onPress, true), 0)
  const limit = setTimeout(() => dropHeldTyping(), HOLD_LIMIT_MS)
  hold = {
    noteId,
    keys,
    stop: () => {
      clearTimeout(later)
      clearTimeout(limit)
      document.removeEventListener('keydown', onKeyDown, true)
      document.removeEventListener('pointerdown', onPress, true)
    },
  }
}

/** The text held for `noteId` (empty when none), ending the hold. */
export function takeHeldTyping(noteId) {
  if (!hold || hold.noteId !== noteId) return ''
  const text = hold.keys.join('')
  dropHeldTyping()
  return text
}

/** Ends the hold without handing anything on (the edit did not open). */
export function dropHeldTyping() {
  hold?.stop()
  hold = null
}
