// The local suggestions of one stack, above its stream: which notes to tag,
// move, archive or tick off, and which look alike. A hint applies with its
// chip, or goes away with Dismiss; a note archived here can be brought back.
// Labels and excerpts come from the notes and are drawn as text.
import { TriangleAlert } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'
import { noteUnarchive, organizationApply, organizationDismiss, setOrganizationSettings } from '../shell/commands.js'
import { useOrganizationHints } from './useOrganizationHints.js'

const RELOAD_MS = 3_600_000
const ARCHIVING = new Set(['stale', 'done'])
const LOOK_ALIKE = new Set(['duplicate', 'similar'])

export const hintKey = (h) => `${h.noteId}:${h.kind}:${h.target}`

export function OrganizationPanel({ stackId, beforeChange }) {
  const { read, refetch } = useOrganizationHints(stackId)
  const [open, setOpen] = useState(false)
  const [hidden, setHidden] = useState(() => new Set())
  const [busy, setBusy] = useState(false)
  const [problem, setProblem] = useState(null)
  const [archived, setArchived] = useState(null) // the note id to bring back
  const running = useRef(false)

  useEffect(() => {
    const timer = setInterval(refetch, RELOAD_MS)
    return () => clearInterval(timer)
  }, [refetch])

  const act = async (step) => {
    if (running.current) return
    running.current = true
    setBusy(true)
    setProblem(null)
    try {
      await step()
    } catch (error) {
      setProblem(error?.message ?? String(error))
    } finally {
      running.current = false
      setBusy(false)
    }
  }

  if (read.status === 'loading') return <p className="notice" role="status">Checking local suggestions…</p>
  if (read.status === 'failed') {
    return (
      <div className="notice">
        <span>Couldn’t check suggestions.</span>
        <div className="notice-actions"><button type="button" className="btn" onClick={refetch}>Retry suggestions</button></div>
      </div>
    )
  }
  const { hints = [], tendDue = false } = read.value ?? {}
  const shown = hints.filter((h) => !hidden.has(hintKey(h)))
  if (shown.length === 0 && !problem && !archived) return null

  const apply = (hint) => act(async () => {
    if (!(await (beforeChange ? beforeChange() : true))) return
    await organizationApply({ stackId, noteId: hint.noteId, kind: hint.kind, target: hint.target })
    if (ARCHIVING.has(hint.kind)) setArchived(hint.noteId)
  })
  const dismiss = (hint) => act(async () => {
    const key = hintKey(hint)
    setHidden((h) => new Set(h).add(key))
    try {
      await organizationDismiss({ noteId: hint.noteId, kind: hint.kind, target: hint.target })
    } catch (error) {
      setHidden((h) => { const next = new Set(h); next.delete(key); return next })
      throw error
    }
  })
  const undoArchive = () => act(async () => {
    await noteUnarchive({ ids: [archived] })
    setArchived(null)
  })
  const settle = (patch) => act(() => setOrganizationSettings({ patch }))

  return (
    <section className="organization-panel" aria-label="Suggestions for this stack">
      {shown.length > 0 && (
        <div className="notice">
          <span>{`${tendDue ? 'A little time to tend this stack?' : 'Local suggestions'} · ${shown.length}`}</span>
          <div className="notice-actions">
            <button type="button" className="btn" aria-expanded={open} onClick={() => setOpen(!open)}>
              {open ? 'Hide suggestions' : 'Review suggestions'}
            </button>
            {tendDue && <button type="button" className="btn" disabled={busy} onClick={() => settle({ later: true })}>Remind me next week</button>}
            {tendDue && <button type="button" className="btn" disabled={busy} onClick={() => settle({ tend: false })}>Turn off weekly nudge</button>}
          </div>
        </div>
      )}
      {problem && (
        <div className="banner" role="alert">
          <TriangleAlert className="icon icon-sm banner-icon" aria-hidden="true" />
          <span>{problem}</span>
        </div>
      )}
      {archived && (
        <div className="notice" role="status">
          <span>Note archived.</span>
          <div className="notice-actions"><button type="button" className="btn" disabled={busy} onClick={undoArchive}>Undo archive</button></div>
        </div>
      )}
      {open && shown.length > 0 && (
        <ul className="organization-list">
          {shown.map((hint) => (
            <li key={hintKey(hint)}>
              <span className="organization-excerpt">{hint.excerpt || 'Empty note'}</span>
              {LOOK_ALIKE.has(hint.kind)
                ? <span className="chip">{hint.label}</span>
                : <button type="button" className="chip organization-apply" disabled={busy} onClick={() => apply(hint)}>{hint.label}</button>}
              <button type="button" className="btn btn-quiet" disabled={busy} aria-label={`Dismiss suggestion: ${hint.label}`}
                onClick={() => dismiss(hint)}>Dismiss</button>
            </li>
          ))}
        </ul>
      )}
    </section>
  )
}
