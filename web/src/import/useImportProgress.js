// The back end's progress while it reads or imports, and the answers held
// for a window that closes during a preview (ranges and choices only, never
// the files' text).
import { useEffect } from 'react'
import { registerFlusher } from '../shell/boot.js'
import { importAnswersHold } from '../shell/commands.js'
import { listenEvent } from '../shell/events.js'
import { heldAnswers } from './import_model.js'

export function useImportProgress(session) {
  const { live, setProgress } = session
  useEffect(() => {
    let stopped = false
    const offs = []
    for (const name of ['import-preview-progress', 'import-progress']) {
      listenEvent(name, (payload) => { if (!stopped) setProgress(payload) })
        .then((off) => { if (stopped) off().catch(() => {}); else offs.push(off) }, () => {})
    }
    return () => {
      stopped = true
      for (const off of offs) off().catch(() => {})
    }
  }, [setProgress])

  useEffect(() => registerFlusher(() => {
    const now = live.current
    if (now.phase !== 'preview' || now.entries.length === 0) return null
    return importAnswersHold({ held: heldAnswers(now.entries, now.newestAtTop) }).catch(() => {})
  }), [live])
}
