// The one listener slot through which the Vault dialogs hand the main
// window a sentence to show after they have gone.

let listener = null

/** Hands the text to the listener in the slot, or drops it when the slot is empty. */
export function showVaultNotice(text) {
  listener?.(text)
}

/** Puts `fn` in the slot; the returned function empties it only while it still holds `fn`. */
export function onVaultNotice(fn) {
  listener = fn
  return () => { if (listener === fn) listener = null }
}
