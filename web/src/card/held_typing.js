// Typing held while a card's edit opens. Opening waits for the open edit to
// settle and for the card's editor to be made; keys typed meanwhile would
// land on no editor (or work a card's shortcut). From the press that asks for
// the edit until the editor has the focus, plain characters (and Backspace
// over them) are held, then handed to that editor. Another editable place
// that has the focus keeps its keys. A hold that no editor takes ends at the
// next press of the pointer, or after HOLD_LIMIT_MS. One hold at a time; the
// page is single-threaded.

export const HOLD_LIMIT_MS = 10000

let hold = null

const editableFocus = () => {
  const active = document.activeElement
  return !!active && (active.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(active.tagName))
}

/** Starts holding the typing for the card `noteId`, ending any earlier hold. */
export function holdTyping(noteId) {
  dropHeldTyping()
  const keys = []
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
