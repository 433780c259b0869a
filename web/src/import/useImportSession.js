// The import screen's shared state: the phase, the file entries (each change
// of them but a check's own answer counted in `version`, which asks for a new
// check), the order switch, the message, the progress, the report and the
// number of edits. `live` mirrors the newest values for the calls that answer
// later; a change that must be seen before the next render is written into it
// at once. `askUnlock` remembers what an unlock was asked for until the
// Vault's change is handled.
import { useCallback, useRef, useState } from 'react'
import { askVault } from '../vault/vault_gate.jsx'

export function useImportSession(start, { vaultOpen, vaultState }) {
  const fromReport = start?.from === 'report'
  const [phase, setPhase] = useState(fromReport ? 'done' : 'reading')
  const [entries, setEntriesState] = useState([])
  const [version, setVersion] = useState(0)
  const [newestAtTop, setNewestAtTop] = useState(false)
  const [message, setMessage] = useState(null)
  const [checkFailed, setCheckFailed] = useState(false)
  const [progress, setProgress] = useState(null)
  const [rereading, setRereading] = useState(false)
  const [report, setReport] = useState(fromReport ? { report: start.report ?? null, planned: [] } : null)
  const [edits, setEdits] = useState(0)

  const live = useRef({})
  live.current = { phase, entries, newestAtTop, vaultOpen, vaultState, rereading, checkFailed, message }
  const afterUnlock = useRef(null)

  const setEntries = useCallback((next) => {
    setEntriesState((old) => {
      const value = typeof next === 'function' ? next(old) : next
      live.current.entries = value
      return value
    })
    setVersion((v) => v + 1)
  }, [])
  // A check's answer lands without asking for another check.
  const landChecked = useCallback((value) => {
    live.current.entries = value
    setEntriesState(value)
  }, [])
  const clearEntries = useCallback(() => setEntriesState([]), [])
  const countEdit = useCallback(() => setEdits((n) => n + 1), [])

  const askUnlock = useCallback((intent, setUp) => {
    afterUnlock.current = intent
    askVault(setUp ? 'setup' : 'unlock').then((ok) => { if (!ok) afterUnlock.current = null })
  }, [])
  const takeUnlockIntent = useCallback(() => {
    const intent = afterUnlock.current
    afterUnlock.current = null
    return intent
  }, [])

  return {
    live, phase, setPhase, entries, setEntries, landChecked, clearEntries, version, newestAtTop, setNewestAtTop,
    message, setMessage, checkFailed, setCheckFailed, progress, setProgress, rereading, setRereading, report, setReport,
    edits, setEdits, countEdit, askUnlock, takeUnlockIntent,
  }
}

/** Focuses the shown file's title (or the status heading) once it is drawn. */
export const focusImportTitle = () => setTimeout(() => document.getElementById('import-file-title')?.focus(), 0)
