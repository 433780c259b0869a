// Which card has (or is asked to take) the focus: {id, pending, n}, or
// null. `focusCard(id)` asks for it; once the card is among the drawn
// items, `useFocusLanding` scrolls it into view and focuses it. A card the
// user focuses becomes the current one with nothing left to land.
import { useCallback, useLayoutEffect, useState } from 'react'

export function useCardFocus() {
  const [focusAsk, setFocusAsk] = useState(null)
  const focusCard = useCallback((id) => setFocusAsk((f) => ({ id, pending: true, n: (f?.n ?? 0) + 1 })), [])
  const markFocused = useCallback((id) => setFocusAsk((f) => ({ id, pending: false, n: (f?.n ?? 0) + 1 })), [])
  const markLanded = useCallback((ask) => setFocusAsk((f) => (f === ask ? { ...f, pending: false } : f)), [])
  return { focusAsk, focusCard, markFocused, markLanded }
}

/** After every render, while a focus ask is pending: scroll to its card and focus it once drawn. */
export function useFocusLanding({ focusAsk, markLanded, indexOfId, listRef, virtualizer }) {
  useLayoutEffect(() => {
    if (!focusAsk?.pending) return
    const at = indexOfId.get(focusAsk.id)
    if (at === undefined) return
    const card = listRef.current?.querySelector(`article[data-id="${CSS.escape(focusAsk.id)}"]`)
    virtualizer.scrollToIndex(at, { align: 'auto' })
    if (card) {
      card.focus({ preventScroll: true })
      markLanded(focusAsk)
    }
  })
}
