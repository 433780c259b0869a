// The import screen, "Import from Notepad": it reads the chosen text files,
// shows each file's paragraphs for review, keeps asking the back end what
// the import would do, imports on request and ends with the report. File
// text lives only in this screen's state; the answers held for a closing
// window carry ranges and choices alone.
import { Ban, FileText, Key, Lock, LockOpen, TriangleAlert } from 'lucide-react'
import { useCallback, useEffect, useRef, useState } from 'react'
import { useFileDrop } from '../capture/file_drop.jsx'
import { registerFlusher } from '../shell/boot.js'
import {
  importAnswersHold, importCheck, importCommit, importPickFiles, importPreview, reads, takeImportReport,
} from '../shell/commands.js'
import { listenEvent } from '../shell/events.js'
import { useQuery } from '../shell/query.js'
import { placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { countLabel } from '../ui/counts.js'
import { askVault } from '../vault/vault_gate.jsx'
import {
  applyCheck, baseName, checkPlan, commitPlan, heldAnswers, importableFiles, importProgress, importSummary, importTotals,
  mergePieces, newImportEntry, railState, rereadChanged, rereadMerge, restorePieces, splitPiece, splitTargets,
  vaultRereadNotice,
} from './import_model.js'
import { ImportFilePanel } from './ImportFilePanel.jsx'
import { ImportReportPanel } from './ImportReportPanel.jsx'
import { ImportStackPicker } from './ImportStackPicker.jsx'
import { LeaveImportDialog } from './LeaveImportDialog.jsx'
import { setImportAdder } from './useImportStart.js'

const RAIL_ICONS = { error: TriangleAlert, attention: TriangleAlert, out: Ban, plain: FileText }
const ANSWERS_KEPT = ' Your answers are still here: press Import to try again, or leave a file out.'
const problem = (lead, text, retry = false) => ({ tone: 'problem', lead, text, retry })
const messageOf = (error) => error?.message ?? String(error ?? '')
const answersMoved = (a, b) => a.files.length !== b.files.length || a.files.some((f, i) => {
  const g = b.files[i]
  return f.chunks.length !== g.chunks.length
    || f.chunks.some((c, j) => c.vault !== g.chunks[j].vault || c.importAnyway !== g.chunks[j].importAnyway)
})

function Message({ message, vaultOpen, onDismiss }) {
  const isProblem = message.tone === 'problem'
  const Icon = isProblem ? TriangleAlert : vaultOpen ? LockOpen : Lock
  return (
    <div className={isProblem ? 'banner' : 'notice'} role={isProblem ? 'alert' : 'status'}>
      <Icon className="icon icon-sm" aria-hidden="true" style={isProblem ? { color: 'var(--danger)' } : undefined} />
      <span><b>{message.lead}</b>{message.text ? ` ${message.text}` : ''}</span>
      <button type="button" className="btn" onClick={onDismiss}>{message.retry ? 'Try again' : 'Dismiss'}</button>
    </div>
  )
}

function StatusBlock({ phase, progress, piecesPerFile }) {
  const reading = phase === 'reading'
  const heading = progress
    ? `${reading ? 'Reading' : 'Importing'} file ${progress.fileIndex + 1} of ${progress.fileCount}`
    : reading ? 'Reading your files' : 'Importing'
  const name = progress ? baseName(progress.path) : ''
  const done = reading
    ? (progress ? progress.fileIndex / Math.max(1, progress.fileCount) : 0)
    : importProgress(progress, piecesPerFile)
  return (
    <div className="import-status" role="status">
      <h2 id="import-file-title" tabIndex={-1}>{heading}</h2>
      {reading ? (name && <p>{name}</p>) : (progress && <p>{`${name} · paragraph ${progress.chunksDone} of ${progress.chunksTotal}`}</p>)}
      <div className="import-progress"><i style={{ '--done': done }} /></div>
      <p>{reading
        ? 'Quillory splits each file into paragraphs and checks them against what you imported before. Nothing is written yet.'
        : 'Big files take a few seconds. The report comes next.'}</p>
    </div>
  )
}

export function ImportScreen({ start, onLeave, onOpenStack, onOpenBackups }) {
  const [phase, setPhase] = useState(start?.from === 'report' ? 'done' : 'reading')
  const [entries, setEntriesState] = useState([])
  const [version, setVersion] = useState(0)
  const [currentKey, setCurrentKey] = useState(null)
  const [newestAtTop, setNewestAtTop] = useState(false)
  const [filters, setFilters] = useState({})
  const [shown, setShown] = useState(null)
  const [splitting, setSplitting] = useState(null)
  const [edits, setEdits] = useState(0)
  const [message, setMessage] = useState(null)
  const [checkFailed, setCheckFailed] = useState(false)
  const [other, setOther] = useState(null)
  const [dialog, setDialog] = useState(null)
  const [progress, setProgress] = useState(null)
  const [rereading, setRereading] = useState(false)
  const [report, setReport] = useState(start?.from === 'report' ? { report: start.report ?? null, planned: [] } : null)
  const [picker, setPicker] = useState(null)
  const [queued, setQueued] = useState([])
  const [pendingVault, setPendingVault] = useState(false)
  const [piecesPerFile, setPiecesPerFile] = useState([])

  const vaultQ = useQuery(reads.vaultStatus(), ['vault'], ['vault-locked', 'vault-unlocked'])
  const stacksQ = useQuery(reads.stackList({ includeArchived: true }), ['stacks'])
  const vaultState = vaultQ.read.status === 'ready' ? vaultQ.read.value?.state ?? null : null
  const vaultOpen = vaultState === 'unlocked'
  const allStacks = stacksQ.read.status === 'ready' ? stacksQ.read.value : []
  const openStacks = allStacks.filter((s) => s.archivedAt == null)

  // The latest values, for the calls that answer later.
  const live = useRef({})
  live.current = { phase, entries, newestAtTop, vaultOpen, vaultState, rereading, checkFailed, message }
  const afterUnlock = useRef(null)
  const previewSeq = useRef(0)
  const checkSeq = useRef(0)

  const setEntries = useCallback((next) => {
    setEntriesState((old) => {
      const value = typeof next === 'function' ? next(old) : next
      live.current.entries = value
      return value
    })
    setVersion((v) => v + 1)
  }, [])

  const focusTitle = () => setTimeout(() => document.getElementById('import-file-title')?.focus(), 0)

  // Reading.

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
      focusTitle()
      return true
    } catch (error) {
      if (seq !== previewSeq.current) return false
      setMessage(problem('Nothing was read.', messageOf(error)))
      setPhase('preview')
      return false
    }
  }, [setEntries])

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
        setEdits((n) => n + 1)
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
      setMessage(problem('Those files couldn’t be read.', messageOf(error)))
    }
  }, [setEntries])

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
      if (preview.error) setMessage(problem(`${baseName(preview.path)} still can’t be read.`, preview.error.message ?? ''))
      else setMessage(null)
    } catch (error) {
      setMessage(problem('That file couldn’t be read.', messageOf(error)))
    }
  }, [setEntries])

  // Checking.

  const runCheck = useCallback(async () => {
    const now = live.current
    if (now.phase !== 'preview' || now.entries.length === 0) return true
    const seq = ++checkSeq.current
    try {
      const plan = checkPlan(now.entries, now.newestAtTop, now.vaultOpen)
      const answer = await importCheck({ plan })
      if (seq !== checkSeq.current) return true
      const value = applyCheck(live.current.entries, answer?.files ?? [])
      live.current.entries = value
      setEntriesState(value)
      // A piece that had no check may now be sealed or answered: check what the plan says now.
      if (answersMoved(plan, checkPlan(value, now.newestAtTop, now.vaultOpen))) setVersion((v) => v + 1)
      setCheckFailed(false)
      setMessage((m) => (m?.retry ? null : m))
      return true
    } catch (error) {
      if (seq !== checkSeq.current) return true
      setCheckFailed(true)
      // A failed import's own problem stays: it already says the answers are kept.
      setMessage((m) => (m?.tone === 'problem' && !m.retry ? m
        : problem('Quillory couldn’t work out what this import will do.', `${messageOf(error)} What’s on screen is from before your last change.`, true)))
      return false
    }
  }, [])

  useEffect(() => {
    if (phase === 'preview' && entries.length > 0) runCheck()
    // Every change of the entries but a check's own answer, and every phase change.
  }, [version, phase]) // eslint-disable-line react-hooks/exhaustive-deps

  // Importing.

  const doImport = useCallback(async () => {
    const now = live.current
    if (now.rereading || now.phase !== 'preview') return
    if (importableFiles(now.entries).length === 0) return
    if (now.checkFailed && !(await runCheck())) return
    const later = live.current
    const totals = importTotals(later.entries)
    if (totals && totals.vaulted > 0 && !later.vaultOpen) {
      afterUnlock.current = 'import'
      askVault(later.vaultState === 'notSetUp' ? 'setup' : 'unlock').then((ok) => { if (!ok) afterUnlock.current = null })
      return
    }
    const files = importableFiles(later.entries)
    setPiecesPerFile(files.map((e) => e.pieces.length))
    const planned = files.map((e) => ({ path: e.preview.path, stackId: e.stackId, newStackName: e.stackId == null ? e.newStackName : undefined }))
    setMessage(null)
    setProgress(null)
    setPhase('importing')
    try {
      const answer = await importCommit({ plan: commitPlan(later.entries, later.newestAtTop, later.vaultOpen) })
      setReport({ report: answer, planned })
      setPhase('done')
      takeImportReport().catch(() => {})
    } catch (error) {
      const code = error?.code
      if (code === 'scrub_failed') {
        setReport({ report: null, planned })
        setPhase('done')
        takeImportReport().catch(() => {})
      } else if (code === 'vault_locked' || code === 'vault_not_set_up') {
        setPhase('preview')
        afterUnlock.current = 'import'
        askVault(code === 'vault_not_set_up' ? 'setup' : 'unlock').then((ok) => { if (!ok) afterUnlock.current = null })
      } else {
        setPhase('preview')
        setMessage(problem('Nothing was imported.', code === 'import_file'
          ? 'Quillory couldn’t open one of the files in this import, so it stopped before writing anything. Your answers are still here: press Import to try again, or leave a file out.'
          : `${messageOf(error)}${ANSWERS_KEPT}`))
      }
    }
  }, [runCheck])

  // Re-reading every file: the order switch and Vault changes.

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
      setMessage(problem('The files couldn’t be read again.', messageOf(error)))
    } finally {
      setRereading(false)
      live.current.rereading = false
    }
  }, [setEntries, doImport])

  const vaultChange = useCallback(() => {
    const intent = afterUnlock.current
    afterUnlock.current = null
    reread(live.current.newestAtTop, true, intent === 'import')
  }, [reread])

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
  }, [vaultState, vaultChange])

  // Queued work once the review is back.
  useEffect(() => {
    if (phase !== 'preview' || rereading) return
    if (pendingVault) { setPendingVault(false); vaultChange(); return }
    if (queued.length > 0) {
      const paths = queued
      setQueued([])
      addFiles(paths)
    }
  }, [phase, rereading, pendingVault, queued, vaultChange, addFiles])

  // Start (once).
  const started = useRef(false)
  useEffect(() => {
    if (started.current || !start) return
    started.current = true
    if (start.from === 'files') readFiles(start.paths ?? [])
    else if (start.from === 'answers') {
      const answers = start.answers ?? { files: [] }
      const order = !!answers.newestAtTop
      setNewestAtTop(order)
      readFiles(answers.files.map((f) => f.path), answers, order).then(() => {
        const lost = answers.files.filter((f) => f.changed && f.dropped > 0)
          .map((f) => ` ${baseName(f.path)} changed since, so ${countLabel(f.dropped, 'answer', 'answers')} went with it.`).join('')
        setMessage({
          tone: 'notice',
          lead: 'Your import is back.',
          text: `The window closed while this preview was open, so Quillory kept your answers and read the files again. Nothing has been imported yet.${lost}`,
        })
      })
    } else if (start.from === 'picker') {
      (async () => {
        let paths
        try {
          paths = await importPickFiles()
        } catch (error) {
          setMessage(problem('Quillory couldn’t open the file picker.', messageOf(error)))
          setPhase('preview')
          return
        }
        if (!paths || paths.length === 0) { onLeave(); return }
        readFiles(paths)
      })()
    }
  }, [start, readFiles, onLeave])

  // Progress and the flush of a closing window.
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
  }, [])

  useEffect(() => registerFlusher(() => {
    const now = live.current
    if (now.phase !== 'preview' || now.entries.length === 0) return null
    return importAnswersHold({ held: heldAnswers(now.entries, now.newestAtTop) }).catch(() => {})
  }), [])

  // Edits on the current file.

  const current = entries.find((e) => e.preview.key === currentKey) ?? entries[0] ?? null
  const currentKeyRef = useRef(null)
  currentKeyRef.current = current?.preview.key ?? null

  const editFile = useCallback((fn, { countEdit = true } = {}) => {
    const key = currentKeyRef.current
    setEntries((old) => old.map((e) => (e.preview.key === key ? fn(e) : e)))
    if (countEdit) setEdits((n) => n + 1)
    setShown(null)
  }, [setEntries])

  const editPiece = useCallback((i, fn) => editFile((e) => ({ ...e, pieces: e.pieces.map((p, j) => (j === i ? fn(p) : p)) })), [editFile])

  const onMerge = useCallback((i) => {
    const entry = live.current.entries.find((e) => e.preview.key === currentKeyRef.current)
    if (!entry || i < 1) return
    const merged = mergePieces(entry.preview, entry.pieces[i - 1], entry.pieces[i])
    if (!merged) return
    setSplitting(null)
    editFile((e) => ({ ...e, pieces: [...e.pieces.slice(0, i - 1), merged, ...e.pieces.slice(i + 1)] }))
    setTimeout(() => document.querySelector(`[data-chunk="${i - 1}"]`)?.focus({ preventScroll: true }), 0)
  }, [editFile])

  const onSplitStart = useCallback((i) => {
    const entry = live.current.entries.find((e) => e.preview.key === currentKeyRef.current)
    const piece = entry?.pieces[i]
    if (!piece) return
    const targets = splitTargets(entry.preview, piece)
    if (targets.length === 0) return
    setSplitting({ file: entry.preview.key, index: i, target: targets[Math.floor((targets.length - 1) / 2)] })
    setEdits((n) => n + 1)
  }, [])

  const splitRef = useRef(null)
  splitRef.current = splitting
  const onSplitMove = useCallback((target) => setSplitting((s) => (s ? { ...s, target } : s)), [])
  const onSplitAt = useCallback((target) => {
    const s = splitRef.current
    if (!s) return
    setSplitting(null)
    editFile((e) => ({ ...e, pieces: e.pieces.flatMap((p, j) => (j === s.index ? splitPiece(p, target) : [p])) }))
    setTimeout(() => document.querySelector(`[data-chunk="${s.index}"]`)?.focus({ preventScroll: true }), 0)
  }, [editFile])
  const onSplitStop = useCallback(() => {
    const s = splitRef.current
    setSplitting(null)
    if (s) setTimeout(() => document.querySelector(`[data-chunk="${s.index}"]`)?.focus({ preventScroll: true }), 0)
  }, [])

  const onSkip = useCallback((i) => editPiece(i, (p) => ({ ...p, skip: !p.skip })), [editPiece])
  const onVault = useCallback((i) => editPiece(i, (p) => ({ ...p, vault: !p.vault, importAnyway: p.vault ? p.importAnyway : false })), [editPiece])
  const onAnyway = useCallback((i) => editPiece(i, (p) => ({ ...p, importAnyway: !p.importAnyway, vault: p.importAnyway ? p.vault : false })), [editPiece])
  const onLeftOut = useCallback((flag) => editFile((e) => ({ ...e, leftOut: flag })), [editFile])
  const onShow = useCallback((s) => setShown(s), [])

  const chooseFile = (key) => {
    setCurrentKey(key)
    setSplitting(null)
    setShown(null)
    setOther(null)
  }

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

  // Leaving.

  const cancel = useCallback(() => {
    const now = live.current
    if (now.phase === 'importing') return
    if (now.phase === 'preview' && editsRef.current > 0) { setDialog('leave'); return }
    onLeave()
  }, [onLeave])
  const editsRef = useRef(0)
  editsRef.current = edits

  const finish = useCallback(() => {
    if (queued.length > 0) {
      const paths = queued
      setQueued([])
      setReport(null)
      setEntriesState([])
      setEdits(0)
      readFiles(paths)
      return
    }
    onLeave()
  }, [queued, readFiles, onLeave])

  useEffect(() => {
    const onKey = (event) => {
      if (event.key !== 'Escape' || event.defaultPrevented || dialog || picker) return
      event.preventDefault()
      const now = live.current
      if (now.phase === 'importing') return
      if (now.phase === 'done') finish()
      else if (splitRef.current) onSplitStop()
      else cancel()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [dialog, picker, finish, onSplitStop, cancel])

  // Markup.

  const preview = phase === 'preview'
  const failed = entries.filter((e) => e.preview.error).length
  const pieces = entries.reduce((n, e) => n + e.pieces.length, 0)
  const secrets = entries.reduce((n, e) => n + e.pieces.reduce((m, p) => m + (p.check?.secretLike?.length ?? 0), 0), 0)
  const totals = importTotals(entries)
  const importable = importableFiles(entries).length
  const rail = preview && entries.length > 1

  let sum = null
  if (phase === 'reading') sum = 'Reading. Nothing is written until you press Import.'
  else if (phase === 'importing') sum = 'Importing. The report comes next.'
  else if (phase === 'done') sum = null
  else if (rereading) sum = 'Reading the files again. Your answers are kept.'
  else if (!totals) sum = 'Working out what this import will do…'
  else if (checkFailed) sum = `Couldn’t check your last change, so this is from before it: ${importSummary(totals, vaultOpen)}`
  else sum = importSummary(totals, vaultOpen)

  const primaryText = phase === 'done' ? 'Done' : phase === 'importing' ? 'Importing…'
    : preview && importable > 0 ? `Import ${countLabel(importable, 'file', 'files')}` : 'Import'
  const primaryDisabled = phase === 'reading' || phase === 'importing' || rereading || (preview && importable === 0)

  let panel
  if (preview) {
    panel = current ? (
      <ImportFilePanel
        key={current.preview.key}
        file={current} stacks={allStacks} vaultOpen={vaultOpen} newestAtTop={newestAtTop}
        filter={filters[current.preview.key] ?? 'all'} other={other?.key === current.preview.key ? other.picked : null}
        splitting={splitting?.file === current.preview.key ? splitting : null} shown={shown} onShow={onShow}
        onFilter={(id) => setFilters((f) => ({ ...f, [current.preview.key]: id }))}
        onLeftOut={onLeftOut}
        onPickStack={(chip) => setPicker(placeUnderAnchor(chip, 300))}
        onReadAgain={() => readAgain(current.preview.key)}
        onUnlockAndReadAgain={() => {
          afterUnlock.current = 'read'
          askVault(vaultState === 'notSetUp' ? 'setup' : 'unlock').then((ok) => { if (!ok) afterUnlock.current = null })
        }}
        onLeaveOut={() => { setOther(null); onLeftOut(true) }}
        onOtherOk={() => setOther(null)}
        onMerge={onMerge} onSplitStart={onSplitStart} onSkip={onSkip} onVault={onVault} onAnyway={onAnyway}
        onSplitMove={onSplitMove} onSplitAt={onSplitAt} onSplitStop={onSplitStop}
      />
    ) : (
      <section className="spanel import-panel" aria-labelledby="import-file-title">
        <h1 id="import-file-title" tabIndex={-1}>Nothing to import</h1>
        <p className="lead">No file was read, so there is nothing to show. Cancel goes back to your stack.</p>
      </section>
    )
  } else if (phase === 'done') {
    panel = <ImportReportPanel report={report?.report ?? null} planned={report?.planned ?? []} stacks={allStacks} onOpenStack={onOpenStack} onOpenBackups={onOpenBackups} />
  } else {
    panel = (
      <section className="spanel import-panel">
        <StatusBlock phase={phase} progress={progress} piecesPerFile={piecesPerFile} />
        {phase === 'reading' && (
          <div aria-hidden="true">
            <div className="skel" /><div className="skel" style={{ height: 56 }} /><div className="skel" />
          </div>
        )}
      </section>
    )
  }

  return (
    <section className={`import${dragged ? ' is-dropping' : ''}`} aria-labelledby="import-title" aria-busy={rereading || undefined}>
      {preview && (
        <div className="import-head">
          <div className="grow">
            <h1 id="import-title">Import from Notepad</h1>
            <p className="lead">
              {countLabel(entries.length, 'file', 'files')}
              {failed > 0 && ` (${countLabel(failed, 'couldn’t be read', 'couldn’t be read')})`}
              {`, ${countLabel(pieces, 'paragraph', 'paragraphs')}. Nothing is written until you press Import.`}
            </p>
          </div>
          <div className="import-order">
            <div className="lbl">
              <b id="import-newest-label">Newest paragraph at the top</b>
              <span>Off: the last paragraph in a file is its newest.</span>
            </div>
            <button type="button" className="switch" role="switch" aria-checked={newestAtTop} aria-labelledby="import-newest-label"
              disabled={rereading} onClick={() => {
                const order = !newestAtTop
                setNewestAtTop(order)
                live.current.newestAtTop = order
                reread(order, false, false)
              }} />
          </div>
        </div>
      )}
      {!preview && <h1 id="import-title" className="sr-only">Import from Notepad</h1>}
      {preview && secrets > 0 && (
        <div className="notice">
          <Key className="icon icon-sm" aria-hidden="true" style={{ color: 'var(--warn)' }} />
          <span>
            <b>{`This import contains ${countLabel(secrets, 'possible secret', 'possible secrets')}.`}</b>
            {' They’re masked until you press Show, and flagged on their paragraphs. Nothing goes into the Vault unless you press Vault this.'}
          </span>
        </div>
      )}
      {preview && message && (
        <Message message={message} vaultOpen={vaultOpen} onDismiss={() => {
          const retry = message.retry
          setMessage(null)
          if (retry) runCheck()
        }} />
      )}
      <div className={`import-body${rail ? '' : ' is-single'}${preview ? '' : ' is-bare'}`}>
        {rail && (
          <nav className="snav import-rail" aria-label="Files in this import">
            <div className="rgroup">{countLabel(entries.length, 'file', 'files')}</div>
            {entries.map((e) => {
              const state = railState(e, vaultOpen, allStacks)
              const Icon = RAIL_ICONS[state.tone]
              const active = e === current
              const tone = state.tone === 'error' ? ' is-error' : state.tone === 'attention' ? ' is-attention' : ''
              return (
                <button key={e.preview.key} type="button" className={active ? 'is-active' : undefined} aria-current={active || undefined}
                  onClick={() => chooseFile(e.preview.key)}>
                  <Icon className={`icon icon-sm${tone}`} aria-hidden="true" />
                  <span className="import-railtext">
                    <span className="import-railname">{baseName(e.preview.path)}</span>
                    <span className="import-railsub">{state.text}</span>
                  </span>
                </button>
              )
            })}
          </nav>
        )}
        {panel}
      </div>
      <div className="import-foot">
        {preview && totals && totals.vaulted > 0 && !vaultOpen && (
          <span className="import-note">
            <Lock className="icon icon-sm" aria-hidden="true" />
            {`${countLabel(totals.vaulted, 'paragraph goes', 'paragraphs go')} into the Vault. ${vaultState === 'notSetUp'
              ? 'The Vault isn’t set up yet, so Import sets it up first.' : 'It’s locked, so Import asks you to unlock it first.'}`}
          </span>
        )}
        <span className="import-sum" aria-live="polite">{sum ?? ''}</span>
        {phase !== 'done' && (
          <button type="button" className="btn" disabled={phase === 'importing'} onClick={cancel}>
            Cancel <kbd>Esc</kbd>
          </button>
        )}
        <button type="button" className="btn btn-primary" disabled={primaryDisabled}
          onClick={() => (phase === 'done' ? finish() : doImport())}>{primaryText}</button>
      </div>
      {picker && current && (
        <ImportStackPicker file={current} stacks={openStacks} allStacks={allStacks} open={picker}
          close={(byKey) => {
            const anchor = picker.anchor
            setPicker(null)
            if (byKey) anchor?.focus()
          }}
          onDone={onPickDone} />
      )}
      {dialog === 'leave' && (
        <LeaveImportDialog edits={edits} onStay={() => { setDialog(null); focusTitle() }} onLeave={() => { setDialog(null); onLeave() }} />
      )}
    </section>
  )
}
