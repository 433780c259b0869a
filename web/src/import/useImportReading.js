// Reading files for the import: the first read (fresh, or with answers kept
// from a window that closed), files added while the review shows (queued
// while it is busy), and one file read again. Only the newest first read
// counts.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useFileDrop } from '../capture/file_drop.jsx'
import { importPreview } from '../shell/commands.js'
import { countLabel } from '../ui/counts.js'
import { baseName, newImportEntry, restorePieces } from './import_model.js'
import { importProblem, messageOf } from './import_texts.js'
import { focusImportTitle } from './useImportSession.js'
import { setImportAdder } from './useImportStart.js'

export function useImportReading(session, view, pendingVault) {
  const { live, setEntries, setPhase, setProgress, setMessage, countEdit } = session
  const { setCurrentKey, setSplitting, setShown } = view
  const [queued, setQueued] = useState([])
  const previewSeq = useRef(0)

  const readFiles = useCallback(async (paths, held = null, order = live.current.newestAtTop) => {
    const seq = ++previewSeq.current
    setPhase('reading')
    setProgress(null)
    try {
      const answer = await importPreview({ paths, opts: { newestAtTop: order } })
      if (seq !== previewSeq.current) return false
      const byPath = new Map((held?.files ?? []).map((f) => [f.path, f]))
      const made = (answer?.files ?? []).map((preview) => {
        const entry = newImportEntry(preview)
        const kept = byPath.get(preview.path)
        if (!kept) return entry
        return {
          ...entry,
          leftOut: !!kept.leftOut,
          stackId: preview.stackId ?? kept.stackId ?? null,
          newStackName: kept.newStackName ?? entry.newStackName,
          pieces: restorePieces(preview, kept.chunks ?? [], () => true),
        }
      })
      setEntries(made)
      setCurrentKey(made[0]?.preview.key ?? null)
      setPhase('preview')
      focusImportTitle()
      return true
    } catch (error) {
      if (seq !== previewSeq.current) return false
      setMessage(importProblem('Nothing was read.', messageOf(error)))
      setPhase('preview')
      return false
    }
  }, [live, setEntries, setPhase, setProgress, setMessage, setCurrentKey])

  const addFiles = useCallback(async (paths) => {
    const now = live.current
    if (now.phase !== 'preview' || now.rereading) {
      setQueued((q) => [...q, ...paths])
      return
    }
    try {
      const answer = await importPreview({ paths, opts: { newestAtTop: now.newestAtTop } })
      const present = new Set(live.current.entries.map((e) => e.preview.key))
      const files = answer?.files ?? []
      const fresh = files.filter((f) => !present.has(f.key))
      const already = files.length - fresh.length
      if (fresh.length > 0) {
        setEntries((old) => [...old, ...fresh.map(newImportEntry)])
        countEdit()
        setCurrentKey(fresh[0].key)
        setSplitting(null)
        setShown(null)
      }
      if (already === 0) {
        setMessage({ tone: 'notice', lead: `Added ${countLabel(fresh.length, 'file', 'files')}.`, text: 'Nothing is written until you press Import.' })
      } else {
        setMessage({
          tone: 'notice',
          lead: `${countLabel(already, 'file is', 'files are')} already in this import.`,
          text: fresh.length > 0 ? `${countLabel(fresh.length, 'file', 'files')} joined it.` : 'Nothing was added.',
        })
      }
    } catch (error) {
      setMessage(importProblem('Those files couldn’t be read.', messageOf(error)))
    }
  }, [live, setEntries, countEdit, setCurrentKey, setSplitting, setShown, setMessage])

  useEffect(() => setImportAdder(addFiles), [addFiles])
  const dragged = useFileDrop(true, addFiles)

  const readAgain = useCallback(async (key) => {
    const entry = live.current.entries.find((e) => e.preview.key === key)
    if (!entry) return
    try {
      const answer = await importPreview({ paths: [entry.preview.path], opts: { newestAtTop: live.current.newestAtTop } })
      const preview = answer?.files?.[0]
      if (!preview) return
      setEntries((old) => old.map((e) => (e.preview.key === key ? newImportEntry(preview) : e)))
      setCurrentKey(preview.key)
      if (preview.error) setMessage(importProblem(`${baseName(preview.path)} still can’t be read.`, preview.error.message ?? ''))
      else setMessage(null)
    } catch (error) {
      setMessage(importProblem('That file couldn’t be read.', messageOf(error)))
    }
  }, [live, setEntries, setCurrentKey, setMessage])

  // Files that came while the screen was busy join once the review is back, after a waiting Vault change.
  const { phase, rereading } = session
  useEffect(() => {
    if (phase !== 'preview' || rereading || pendingVault || queued.length === 0) return
    const paths = queued
    setQueued([])
    addFiles(paths)
  }, [phase, rereading, pendingVault, queued, addFiles])

  /** The queued files, taken out of the queue. */
  const takeQueued = useCallback(() => {
    const paths = queued
    setQueued([])
    return paths
  }, [queued])

  return { readFiles, readAgain, queued, takeQueued, dragged }
}
