// The note the stream is asked to reveal ({stackId, noteId}) or null. An
// ask still standing after REVEAL_GIVES_UP_MS is dropped.
import { useCallback, useState } from 'react'

export const REVEAL_GIVES_UP_MS = 3000

export function useRevealTarget() {
  const [reveal, setReveal] = useState(null)
  const clearReveal = useCallback(() => setReveal(null), [])
  const aimAt = useCallback((target) => {
    setReveal(target)
    setTimeout(() => setReveal((r) => (r === target ? null : r)), REVEAL_GIVES_UP_MS)
  }, [])
  return { reveal, aimAt, clearReveal }
}
