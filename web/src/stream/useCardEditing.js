// Which card is being edited ({id, point}, or null) and its editor's
// handle. The edit ends when its note leaves the items. `settle` settles
// the open edit (or only that of one note), ending it on request; it is
// what the window asks through `editGuard` before leaving the stream.
import { useCallback, useEffect, useRef, useState } from 'react'

export function useCardEditing({ indexOfId, editGuard }) {
  const [editing, setEditing] = useState(null)
  const editorHandle = useRef(null)

  useEffect(() => {
    if (editing && !indexOfId.has(editing.id)) setEditing(null)
  }, [editing, indexOfId])

  const settle = useCallback(async (options = {}, only = null) => {
    const open = editing
    if (!open || (only && only !== open.id)) return true
    const outcome = await (editorHandle.current?.settle?.() ?? 'saved')
    if (outcome === 'refused') return false
    if (options.end) setEditing((e) => (e?.id === open.id ? null : e))
    return true
  }, [editing])
  useEffect(() => {
    const slot = editGuard
    const mine = (options) => settle(options)
    slot.current = mine
    return () => { if (slot.current === mine) slot.current = null }
  }, [editGuard, settle])

  return { editing, setEditing, editorHandle, settle }
}
