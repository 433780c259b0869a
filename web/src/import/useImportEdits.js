// The user's edits of the shown file: merging a paragraph into the one
// before, starting, making and stopping a split, skipping, sealing or
// importing a paragraph anyway, leaving the file out, and its stack. Each
// edit counts (leaving asks once there are any), and each change to the
// file hides a shown secret; a stack picked apart from the file's earlier
// one is asked about first.
import { useCallback } from 'react'
import { mergePieces, splitPiece, splitTargets } from './import_model.js'

const focusPiece = (index) => setTimeout(() => document.querySelector(`[data-chunk="${index}"]`)?.focus({ preventScroll: true }), 0)

export function useImportEdits(session, view, allStacks) {
  const { live, setEntries, countEdit } = session
  const { current, currentKeyRef, setShown, setSplitting, splitRef, setOther, setPicker } = view

  const editFile = useCallback((fn) => {
    const key = currentKeyRef.current
    setEntries((old) => old.map((e) => (e.preview.key === key ? fn(e) : e)))
    countEdit()
    setShown(null)
  }, [currentKeyRef, setEntries, countEdit, setShown])

  const editPiece = useCallback((i, fn) => editFile((e) => ({ ...e, pieces: e.pieces.map((p, j) => (j === i ? fn(p) : p)) })), [editFile])
  const currentEntry = useCallback(() => live.current.entries.find((e) => e.preview.key === currentKeyRef.current), [live, currentKeyRef])

  const onMerge = useCallback((i) => {
    const entry = currentEntry()
    if (!entry || i < 1) return
    const merged = mergePieces(entry.preview, entry.pieces[i - 1], entry.pieces[i])
    if (!merged) return
    setSplitting(null)
    editFile((e) => ({ ...e, pieces: [...e.pieces.slice(0, i - 1), merged, ...e.pieces.slice(i + 1)] }))
    focusPiece(i - 1)
  }, [currentEntry, setSplitting, editFile])

  const onSplitStart = useCallback((i) => {
    const entry = currentEntry()
    const piece = entry?.pieces[i]
    if (!piece) return
    const targets = splitTargets(entry.preview, piece)
    if (targets.length === 0) return
    setSplitting({ file: entry.preview.key, index: i, target: targets[Math.floor((targets.length - 1) / 2)] })
    countEdit()
  }, [currentEntry, setSplitting, countEdit])
  const onSplitMove = useCallback((target) => setSplitting((s) => (s ? { ...s, target } : s)), [setSplitting])
  const onSplitAt = useCallback((target) => {
    const s = splitRef.current
    if (!s) return
    setSplitting(null)
    editFile((e) => ({ ...e, pieces: e.pieces.flatMap((p, j) => (j === s.index ? splitPiece(p, target) : [p])) }))
    focusPiece(s.index)
  }, [splitRef, setSplitting, editFile])
  const onSplitStop = useCallback(() => {
    const s = splitRef.current
    setSplitting(null)
    if (!s) return
    countEdit()
    focusPiece(s.index)
  }, [splitRef, setSplitting, countEdit])

  const onSkip = useCallback((i) => editPiece(i, (p) => ({ ...p, skip: !p.skip })), [editPiece])
  const onVault = useCallback((i) => editPiece(i, (p) => ({ ...p, vault: !p.vault, importAnyway: p.vault ? p.importAnyway : false })), [editPiece])
  const onAnyway = useCallback((i) => editPiece(i, (p) => ({ ...p, importAnyway: !p.importAnyway, vault: p.importAnyway ? p.vault : false })), [editPiece])
  const onLeftOut = useCallback((flag) => editFile((e) => ({ ...e, leftOut: flag })), [editFile])

  const onPickDone = ({ stackId, newStackName }) => {
    const file = current
    setPicker(null)
    if (!file) return
    const earlier = file.preview.stackId
    if (earlier && stackId !== earlier) {
      const picked = stackId == null ? 'a new stack' : allStacks.find((s) => s.id === stackId)?.name ?? 'another stack'
      setOther({ key: file.preview.key, picked })
      return
    }
    if (stackId !== file.stackId || (stackId == null && newStackName !== file.newStackName)) {
      editFile((e) => ({ ...e, stackId, newStackName }))
    }
  }

  return { onMerge, onSplitStart, onSplitMove, onSplitAt, onSplitStop, onSkip, onVault, onAnyway, onLeftOut, onPickDone }
}
