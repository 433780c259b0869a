// A tag renamed from a card's tag menu: the request {tag, noteId, back}
// opens the tag dialog (one at a time); once renamed the note's card takes
// the focus, and a cancelled rename gives it back to where it was.
import { useCallback, useState } from 'react'

export function useTagRename(focusCard) {
  const [ask, setAsk] = useState(null)
  const renameTag = useCallback((noteId, tag) => {
    setAsk({ noteId, tag, back: document.activeElement })
  }, [])
  const done = useCallback(() => {
    setAsk(null)
    if (ask) focusCard(ask.noteId)
  }, [ask, focusCard])
  const cancel = useCallback(() => {
    const back = ask?.back
    setAsk(null)
    // After the dialog has gone: its focus trap would take the focus back.
    setTimeout(() => back?.focus?.(), 0)
  }, [ask])
  return { ask, renameTag, done, cancel }
}
