// Leaving the import: Cancel asks first once there are edits (never while
// importing); Done after the report reads files that arrived meanwhile, else
// leaves; Escape that nothing else took does whichever fits, ending a split
// being placed first.
import { useCallback, useEffect, useRef, useState } from 'react'
import { focusImportTitle } from './useImportSession.js'

export function useImportLeaving({ session, view, reading, onSplitStop, onLeave }) {
  const { live, edits, setReport, clearEntries, setEdits } = session
  const { readFiles, queued, takeQueued } = reading
  const { picker, splitRef } = view
  const [asking, setAsking] = useState(false)
  const editsRef = useRef(0)
  editsRef.current = edits

  const cancel = useCallback(() => {
    const now = live.current
    if (now.phase === 'importing') return
    if (now.phase === 'preview' && editsRef.current > 0) { setAsking(true); return }
    onLeave()
  }, [live, onLeave])

  const finish = useCallback(() => {
    if (queued.length > 0) {
      const paths = takeQueued()
      setReport(null)
      clearEntries()
      setEdits(0)
      readFiles(paths)
      return
    }
    onLeave()
  }, [queued, takeQueued, setReport, clearEntries, setEdits, readFiles, onLeave])

  useEffect(() => {
    const onKey = (event) => {
      if (event.key !== 'Escape' || event.defaultPrevented || asking || picker) return
      event.preventDefault()
      const now = live.current
      if (now.phase === 'importing') return
      if (now.phase === 'done') finish()
      else if (splitRef.current) onSplitStop()
      else cancel()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [asking, picker, finish, onSplitStop, cancel, live, splitRef])

  const stay = useCallback(() => { setAsking(false); focusImportTitle() }, [])
  const leave = useCallback(() => { setAsking(false); onLeave() }, [onLeave])

  return { asking, cancel, finish, stay, leave }
}
