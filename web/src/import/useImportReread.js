// Reading every file again, keeping the answers: when the order switch
// changes, and when the Vault locks or unlocks (what may be sealed changes).
// A Vault change during a read waits for the review to come back; after an
// unlock asked for by Import, an import whose outcomes did not move goes on.
import { useCallback, useEffect, useRef, useState } from 'react'
import { importPreview } from '../shell/commands.js'
import { rereadChanged, rereadMerge, vaultRereadNotice } from './import_model.js'
import { importProblem, messageOf } from './import_texts.js'

export function useImportReread(session, view, doImport, vaultState) {
  const { live, setEntries, setMessage, setRereading, setNewestAtTop, takeUnlockIntent } = session
  const { setShown } = view
  const [pendingVault, setPendingVault] = useState(false)

  const reread = useCallback(async (order, forVault, forImport) => {
    const old = live.current.entries
    setRereading(true)
    live.current.rereading = true
    setShown(null)
    try {
      const answer = await importPreview({ paths: old.map((e) => e.preview.path), opts: { newestAtTop: order } })
      const merged = rereadMerge(old, answer?.files ?? [])
      setEntries(merged)
      if (forVault) {
        const open = live.current.vaultOpen
        const changed = rereadChanged(old, merged)
        if (forImport && !changed) {
          setMessage(null)
          setRereading(false)
          live.current.rereading = false
          live.current.entries = merged
          await doImport()
          return
        }
        setMessage(vaultRereadNotice(old, merged, open, forImport))
      }
    } catch (error) {
      setMessage(importProblem('The files couldn’t be read again.', messageOf(error)))
    } finally {
      setRereading(false)
      live.current.rereading = false
    }
  }, [live, setRereading, setShown, setEntries, setMessage, doImport])

  const vaultChange = useCallback(() => {
    reread(live.current.newestAtTop, true, takeUnlockIntent() === 'import')
  }, [live, reread, takeUnlockIntent])

  const knownVault = useRef(null)
  useEffect(() => {
    if (vaultState === null) return
    const open = vaultState === 'unlocked'
    if (knownVault.current === null) { knownVault.current = open; return }
    if (knownVault.current === open) return
    knownVault.current = open
    const now = live.current
    if (now.phase === 'reading' || now.rereading) setPendingVault(true)
    else if (now.phase === 'preview') vaultChange()
  }, [vaultState, vaultChange, live])

  const { phase, rereading } = session
  useEffect(() => {
    if (phase !== 'preview' || rereading || !pendingVault) return
    setPendingVault(false)
    vaultChange()
  }, [phase, rereading, pendingVault, vaultChange])

  const switchOrder = useCallback(() => {
    const order = !live.current.newestAtTop
    setNewestAtTop(order)
    live.current.newestAtTop = order
    reread(order, false, false)
  }, [live, setNewestAtTop, reread])

  return { pendingVault, switchOrder }
}
