// The keys the toolbar and its popovers answer for an editor: Ctrl+F and
// Ctrl+H open find (and replace) when the editor offers it, and
// Ctrl+Shift+L, E and R align.
const ALIGN_KEYS = { l: 'left', e: 'center', r: 'right' }

/** Handles the key for the editor `entry` ({editor, find}); tells whether it did. */
export function toolKeys(event, entry, closePopover) {
  if (!entry || entry.editor.isDestroyed) return false
  const key = event.key.toLowerCase()
  const ctrl = event.ctrlKey || event.metaKey
  if (event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey && (key === 'f' || key === 'h') && entry.find) {
    event.preventDefault()
    closePopover()
    entry.find(key === 'h')
    return true
  }
  if (ctrl && event.shiftKey && !event.altKey && ALIGN_KEYS[key]) {
    event.preventDefault()
    closePopover()
    entry.editor.chain().focus().setTextAlign(ALIGN_KEYS[key]).run()
    return true
  }
  return false
}

/**
 * The element a key moves to among `items` from `current`: `next` and `prev`
 * step (wrapping), Home and End go to the ends; null for any other key.
 */
export function stepAmong(items, current, key, next, prev) {
  if (items.length === 0) return null
  const at = items.indexOf(current)
  if (key === next) return items[(at + 1) % items.length]
  if (key === prev) return items[at <= 0 ? items.length - 1 : at - 1]
  if (key === 'Home') return items[0]
  if (key === 'End') return items[items.length - 1]
  return null
}
