// SyncQuestions: the decisions sync needs from the user, asked in the main
// window one dialog at a time and never while the user is busy: deletions
// made on another PC, and edits held here because another PC sealed the
// note meanwhile. A question opens on a new ask from the worker, or at once
// through `handle.current.askCurrent()` (the status bar's "Waiting for you").
import { useCallback, useEffect, useId, useMemo, useRef, useState } from 'react'
import { problem } from '../main/useNotice.js'
import { reads, syncAnswerDeletes, syncAnswerHeld, syncStatus } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { DialogFrame } from '../ui/DialogFrame.jsx'
import { askVault, dialogFor } from '../vault/vault_gate.jsx'
import { deletingPCs, heldTitle, noteCount } from './sync_text.js'

const TYPING_WAIT_MS = 2000
const ARMING_MS = 1000

const BUSY_ELSEWHERE = '.is-editing, [role=dialog], [role=alertdialog], [role=menu], .popover'
const TYPING_PLACE = 'input, textarea, select, [contenteditable=""], [contenteditable=true], [role=dialog], [role=alertdialog], [role=menu], .popover'

const inTypingPlace = (element) => element instanceof Element && element.closest(TYPING_PLACE) !== null

/** The questions of the stacks, in asking order per stack: deletions first, then held edits. */
export function questionsByStack(waiting, held) {
  const byStack = new Map()
  const of = (id) => {
    if (!byStack.has(id)) byStack.set(id, [])
    return byStack.get(id)
  }
  for (const row of waiting) {
    if (row.deletes) of(row.stackId).push({ key: `${row.stackId}/deletes`, kind: 'deletes', stackId: row.stackId, asked: row.asked, deletes: row.deletes })
  }
  for (const edit of held) of(edit.stackId).push({ key: `${edit.stackId}/held/${edit.noteId}`, kind: 'held', stackId: edit.stackId, edit })
  return byStack
}

// True once a quiet second has passed with no key pressed anywhere.
function useArmed() {
  const [armed, setArmed] = useState(false)
  useEffect(() => {
    if (armed) return undefined
    let timer = setTimeout(() => setArmed(true), ARMING_MS)
    const restart = () => {
      clearTimeout(timer)
      timer = setTimeout(() => setArmed(true), ARMING_MS)
    }
    window.addEventListener('keydown', restart, true)
    return () => {
      clearTimeout(timer)
      window.removeEventListener('keydown', restart, true)
    }
  }, [armed])
  return armed
}

function QuestionFrame({ title, text, busy, onEsc, first, buttons }) {
  const armed = useArmed()
  const textId = useId()
  const [focus, setFocus] = useState(null)
  const inert = !armed || busy
  return (
    <DialogFrame alert width={440} title={title} describedBy={textId} busy={busy} onCancel={onEsc} focus={focus ?? undefined}>
      <div className="body sync-question"><p id={textId}>{text}</p></div>
      <div className="actions">
        {buttons.map(({ text: label, primary, onPress }, i) => (
          <button key={label} type="button" className={primary ? 'btn btn-primary' : 'btn'} aria-disabled={inert || undefined}
            ref={i === first ? setFocus : undefined} onClick={() => { if (!inert) onPress() }}>{label}</button>
        ))}
      </div>
    </DialogFrame>
  )
}

export function DeletesQuestion({ asked, stack, busy, onAnswer, onEsc }) {
  const count = noteCount(asked.deletes.notes)
  return (
    <QuestionFrame title={`Delete ${count} here too?`} busy={busy} onEsc={onEsc} first={0}
      text={`${deletingPCs(asked.deletes.devices, true)} deleted ${count} in ${stack}. Delete them on this PC too, or keep them here and put them back on your drive?`}
      buttons={[
        { text: 'Keep them', onPress: () => onAnswer(true) },
        { text: 'Delete them', primary: true, onPress: () => onAnswer(false) },
      ]} />
  )
}

export function HeldEditQuestion({ edit, busy, onAnswer, onEsc }) {
  return (
    <QuestionFrame title="Sealed on another PC" busy={busy} onEsc={onEsc} first={2}
      text={`${heldTitle(edit.title)} was sealed on ${edit.sealedBy || 'another PC'} while you were editing it here. Your edit is still only on this PC.`}
      buttons={[
        { text: 'Discard', onPress: () => onAnswer('discard') },
        { text: 'Keep it plain', onPress: () => onAnswer('keepPlain') },
        { text: 'Seal it here', primary: true, onPress: () => onAnswer('sealHere') },
      ]} />
  )
}

function heldNotice(edit, answer, { tidyLater, backupNotRefreshed } = {}) {
  const title = heldTitle(edit.title)
  let text = answer === 'discard'
    ? `Discarded your edit. ${title} stays sealed, as ${edit.sealedBy || 'another PC'} left it.`
    : answer === 'keepPlain' ? 'Kept your edit here as a plain note.' : `Sealed your edit to ${title} in the Vault here.`
  if (tidyLater) text += ' Quillory could not tidy up after it and will finish that the next time the Vault locks.'
  if (backupNotRefreshed) text += ' Today’s backup could not be refreshed.'
  return text
}

export function SyncQuestions({ rows, currentId, vault, say, handle }) {
  const waitingQ = useQuery(reads.syncWaiting(), ['sync'])
  const heldQ = useQuery(reads.syncHeld(), ['sync', 'notes'])
  const waiting = useMemo(() => (waitingQ.read.status === 'ready' ? waitingQ.read.value ?? [] : []), [waitingQ.read])
  const held = useMemo(() => (heldQ.read.status === 'ready' ? heldQ.read.value ?? [] : []), [heldQ.read])
  const questions = useMemo(() => questionsByStack(waiting, held), [waiting, held])

  const lastAsked = useRef(new Map())
  const [marked, setMarked] = useState(() => new Set())
  const [dismissed, setDismissed] = useState(() => new Set())
  const [open, setOpen] = useState(null) // {key, refocus}
  const [busy, setBusy] = useState(false)
  const [vaultStep, setVaultStep] = useState(null) // null, 'setup' or 'unlock'
  const pendingDeletes = useRef(new Map()) // stackId -> {notes, drive, name, seenPending}
  const lastTyping = useRef(0)
  const busyRef = useRef(false)
  busyRef.current = busy

  // A new ask from the worker marks its stack and lifts its dismissals.
  useEffect(() => {
    const renewed = waiting.filter((row) => lastAsked.current.get(row.stackId) !== row.asked)
    if (renewed.length === 0) return
    for (const row of renewed) lastAsked.current.set(row.stackId, row.asked)
    setMarked((m) => new Set([...m, ...renewed.map((row) => row.stackId)]))
    setDismissed((d) => new Set([...d].filter((key) => !renewed.some((row) => key.startsWith(`${row.stackId}/`)))))
  }, [waiting])

  const stackName = useCallback((id) => rows.find((row) => row.stackId === id)?.name ?? 'this stack', [rows])

  // A deletion answered "Delete them" is reported once the worker has taken it.
  useEffect(() => {
    for (const [stackId, pending] of pendingDeletes.current) {
      const row = waiting.find((w) => w.stackId === stackId)
      if (row?.pending) { pending.seenPending = true; continue }
      if (!pending.seenPending) continue
      pendingDeletes.current.delete(stackId)
      syncStatus().then((status) => {
        const now = status?.stacks?.find((s) => s.stackId === stackId)
        if (now && now.drive === pending.drive) say({ kind: 'said', text: `Deleted the ${noteCount(pending.notes)} in ${pending.name} here too.` })
      }, () => {})
    }
  }, [waiting, say])

  const nextQuestion = useCallback(() => {
    const order = [...new Set([currentId, ...rows.map((row) => row.stackId), ...questions.keys()])]
    for (const id of order) {
      if (id == null || !marked.has(id)) continue
      const found = (questions.get(id) ?? []).find((q) => !dismissed.has(q.key))
      if (found) return found
    }
    return null
  }, [currentId, rows, questions, marked, dismissed])

  const openQuestion = open ? [...questions.values()].flat().find((q) => q.key === open.key) ?? null : null

  const close = useCallback((notice, { dismiss = true } = {}) => {
    const refocus = open?.refocus
    const key = open?.key
    setBusy(false)
    setVaultStep(null)
    setOpen(null)
    if (dismiss && key) setDismissed((d) => new Set([...d, key]))
    if (notice) say(notice)
    setTimeout(() => {
      if (refocus && refocus.isConnected && refocus !== document.body) refocus.focus()
    }, 0)
  }, [open, say])

  // A question that vanished while nobody answered it closes silently.
  useEffect(() => {
    if (open && !openQuestion && !busy) close(null, { dismiss: false })
  }, [open, openQuestion, busy, close])

  // Opens the next question when the user is not busy with something else.
  const check = useRef(() => {})
  check.current = () => {
    if (open) return
    const next = nextQuestion()
    if (!next) return
    if (document.querySelector(BUSY_ELSEWHERE)) return
    const active = document.activeElement
    if (inTypingPlace(active)) {
      const quiet = Date.now() - lastTyping.current
      if (quiet < TYPING_WAIT_MS) {
        clearTimeout(check.timer)
        check.timer = setTimeout(() => check.current(), TYPING_WAIT_MS - quiet)
        return
      }
    }
    setOpen({ key: next.key, refocus: active })
  }

  useEffect(() => { check.current() })

  useEffect(() => {
    const typed = (event) => { if (inTypingPlace(event.target)) lastTyping.current = Date.now() }
    const run = () => check.current()
    const observer = new MutationObserver(run)
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'role', 'hidden'] })
    document.addEventListener('keydown', typed, true)
    document.addEventListener('input', typed, true)
    document.addEventListener('focusout', run)
    return () => {
      observer.disconnect()
      clearTimeout(check.timer)
      document.removeEventListener('keydown', typed, true)
      document.removeEventListener('input', typed, true)
      document.removeEventListener('focusout', run)
    }
  }, [])

  // The status bar's way in: the open stack's first question, at once.
  useEffect(() => {
    if (!handle) return
    handle.current = {
      askCurrent: () => {
        if (open || currentId == null) return
        const first = questions.get(currentId)?.[0]
        if (!first) return
        setMarked((m) => new Set([...m, currentId]))
        setDismissed((d) => new Set([...d].filter((key) => !key.startsWith(`${currentId}/`))))
        setOpen({ key: first.key, refocus: document.activeElement })
      },
    }
  }, [handle, open, currentId, questions])

  const failed = (error) => {
    if (error?.code === 'not_found') close(null, { dismiss: false })
    else close(problem('Couldn’t answer that.', error))
  }

  const answerDeletes = async (question, keep) => {
    if (busyRef.current) return
    setBusy(true)
    const { stackId, asked, deletes } = question
    const stack = stackName(stackId)
    try {
      await syncAnswerDeletes({ stackId, keep, asked })
    } catch (error) {
      failed(error)
      return
    }
    if (keep) {
      const devices = deletes.devices ?? []
      close({
        kind: 'said',
        text: `Kept the ${noteCount(deletes.notes)} in ${stack}. They go back on your drive, so ${deletingPCs(devices)} ${devices.length === 1 ? 'gets' : 'get'} them back too.`,
      })
      return
    }
    const earlier = pendingDeletes.current.get(stackId)
    pendingDeletes.current.set(stackId, {
      notes: (earlier?.notes ?? 0) + deletes.notes,
      drive: rows.find((row) => row.stackId === stackId)?.drive ?? null,
      name: stack,
      seenPending: false,
    })
    waitingQ.replace(waiting.map((row) => (row.stackId === stackId ? { ...row, answered: true, pending: true, deletes: null } : row)))
    close(null)
  }

  const answerHeld = async (edit, answer) => {
    if (busyRef.current) return
    if (answer === 'sealHere' && vault?.state !== 'unlocked') {
      if (!(await throughVault(dialogFor(vault?.state)))) return
    }
    setBusy(true)
    for (;;) {
      try {
        const result = await syncAnswerHeld({ noteId: edit.noteId, answer })
        close({ kind: 'said', text: heldNotice(edit, answer, result) })
      } catch (error) {
        if (answer === 'sealHere' && error?.code === 'vault_locked') {
          setBusy(false)
          if (await throughVault('unlock')) { setBusy(true); continue }
          return
        }
        failed(error)
      }
      return
    }
  }

  // The Vault's own dialog stands in for the question while it is open.
  const throughVault = async (kind) => {
    setVaultStep(kind)
    const ok = await askVault(kind)
    setVaultStep(null)
    return ok
  }

  if (!openQuestion || vaultStep) return null
  if (openQuestion.kind === 'deletes') {
    const notes = noteCount(openQuestion.deletes.notes)
    return (
      <DeletesQuestion asked={openQuestion} stack={stackName(openQuestion.stackId)} busy={busy}
        onAnswer={(keep) => answerDeletes(openQuestion, keep)}
        onEsc={() => close({ kind: 'said', text: `Nothing decided yet. The ${notes} stay here, and Quillory asks again at the next sync.` })} />
    )
  }
  return (
    <HeldEditQuestion edit={openQuestion.edit} busy={busy} onAnswer={(answer) => answerHeld(openQuestion.edit, answer)}
      onEsc={() => close({ kind: 'said', text: 'Nothing decided yet. Your edit stays held on this PC.' })} />
  )
}
