// A note the window asks the list to reveal: its card is focused if the
// note is in the stream, else a notice says it is not. Each ask is taken
// once.
import { useEffect, useRef } from 'react'
import { NOT_IN_STREAM } from './stream_texts.js'

export function useStreamReveal({ reveal, onRevealed, indexOfId, focusCard, say }) {
  const lastReveal = useRef(null)
  useEffect(() => {
    if (!reveal || lastReveal.current === reveal) return
    lastReveal.current = reveal
    onRevealed?.(reveal)
    if (indexOfId.has(reveal.noteId)) focusCard(reveal.noteId)
    else say({ tone: 'done', text: NOT_IN_STREAM })
  }, [reveal, indexOfId, onRevealed, focusCard, say])
}
