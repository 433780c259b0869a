// What detection found, offered on a card: foot buttons (open, track, mail,
// maps, path, copy), the possible-secret row, the due chip that confirms a
// suggested date, and a link note's preview row.
import { Clock, Copy, ExternalLink, KeyRound, LockKeyhole } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'
import { dueLabel, repeatLabel, shortDate } from '../format/dates.js'
import { fetchLinkTitle, noteUpdate, reads, smartRevealPath } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { isSwatchColor } from './foot_actions.js'

const PATH_FAILED = 'Couldn’t show this path in the file manager. Check that it exists and try again.'
const SWATCH = (color) => ({
  width: 12, height: 12, borderRadius: 3, border: '1px solid currentColor', background: color, display: 'inline-block',
})

export function FootActions({ actions, host }) {
  const [busy, setBusy] = useState(false)
  const [failed, setFailed] = useState(false)
  const reveal = async (path) => {
    setBusy(true)
    setFailed(false)
    try { await smartRevealPath({ path }) } catch { setFailed(true) }
    setBusy(false)
  }
  return (
    <>
      {actions.map((a) => (
        <button key={`${a.type}:${a.label}:${a.value}`} type="button" className="btn foot-action" title={a.label}
          disabled={a.type === 'path' && busy}
          onClick={() => {
            if (a.type === 'copy') host.copy(a.value, 'Copied.')
            else if (a.type === 'open') host.open(a.value)
            else reveal(a.value)
          }}>
          {a.type === 'copy' && isSwatchColor(a.value) && <span aria-hidden="true" style={SWATCH(a.value)} />}
          {a.type === 'open' && <ExternalLink className="icon icon-xs" aria-hidden="true" />}
          {a.type === 'copy' && !isSwatchColor(a.value) && <Copy className="icon icon-xs" aria-hidden="true" />}
          {a.label}
        </button>
      ))}
      {failed && <span role="alert">{PATH_FAILED}</span>}
    </>
  )
}

export function SecretSuggestion({ note, host }) {
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const focusCard = () => document.querySelector(`article.card[data-id="${CSS.escape(note.id)}"]`)?.focus()
  const run = async (work) => {
    if (busy) return
    setBusy(true)
    setError(null)
    try {
      await work()
      focusCard()
    } catch (failure) {
      setError(failure.message)
    } finally {
      setBusy(false)
    }
  }
  const update = (patch) => noteUpdate({ id: note.id, patch })
  const markSecret = () => run(() => update({ kind: 'secret' }))
  const notSecret = () => run(async () => {
    let kind = note.kind
    if (kind === 'secret') kind = (await update({ detectKind: true })).kind
    await update({ kind })
  })
  return (
    <div className="suggest" role="group" aria-label="Possible secret">
      <KeyRound className="icon icon-sm" aria-hidden="true" style={{ color: 'var(--warn)' }} />
      <span>Looks like a secret.</span>
      <button type="button" className="btn" aria-disabled={busy || undefined} onClick={markSecret}>Mark as Secret</button>
      <button type="button" className="btn btn-primary" aria-disabled={busy || undefined}
        onClick={() => { if (!busy) host.vault(note.id, false) }}><LockKeyhole className="icon icon-sm" aria-hidden="true" />Put it in the Vault</button>
      <button type="button" className="btn" aria-disabled={busy || undefined} onClick={notSecret}>Not a secret</button>
      {error && <span role="alert">{error}</span>}
    </div>
  )
}

// The note whose new chip should take the focus back after a set date rebuilt its card.
let refocusNote = null

export function DueChip({ id, dueAt, repeat, confirmed, makesTodo, now }) {
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState(null)
  const buttonRef = useRef(null)
  const due = new Date(dueAt)
  useEffect(() => {
    if (refocusNote !== id) return
    refocusNote = null
    const active = document.activeElement
    if (!active || active === document.body) buttonRef.current?.focus()
  }, [id])
  const text = repeat ? `${repeatLabel(repeat)} · ${shortDate(due, now)}` : dueLabel(due, now)
  const click = async (event) => {
    event.stopPropagation()
    if (busy) return
    const patch = confirmed
      ? { dueAt: { op: 'clear' } }
      : { dueAt: { op: 'set', value: dueAt }, ...(repeat ? { repeat: { op: 'set', value: repeat } } : {}), ...(makesTodo ? { kind: 'todo' } : {}) }
    if (!confirmed && makesTodo && document.activeElement === buttonRef.current) refocusNote = id
    setBusy(true)
    setError(null)
    try {
      await noteUpdate({ id, patch })
    } catch (failure) {
      refocusNote = null
      setError(failure.message)
    } finally {
      setBusy(false)
    }
  }
  return (
    <span className="due">
      <Clock className="icon icon-xs" aria-hidden="true" />
      {text}
      <button ref={buttonRef} type="button" className="chip" aria-disabled={busy || undefined}
        title={confirmed ? 'Clear confirmed due date' : 'Use this suggested due date'} onClick={click}>
        {confirmed ? 'Clear date' : 'Set due date'}
      </button>
      {error && <span role="alert">{error}</span>}
    </span>
  )
}

// The fetch button shows while link titles are on.
export function LinkPreview({ noteId, address, domain }) {
  const { read, refetch } = useQuery(reads.linkPreview({ noteId }), ['notes', 'settings'])
  const [fetching, setFetching] = useState(false)
  const [failure, setFailure] = useState(null)
  const preview = read.status === 'ready' ? read.value : null
  const fetchTitle = async () => {
    setFetching(true)
    setFailure(null)
    try {
      await fetchLinkTitle({ noteId })
    } catch (error) {
      setFailure(error.message)
    }
    setFetching(false)
    refetch()
  }
  const label = fetching ? 'Fetching…' : failure ? 'Retry title' : preview?.title ? 'Refresh title' : 'Fetch title'
  return (
    <div className="linkpreview">
      <span className="favicon" aria-hidden="true">{domain.slice(0, 1).toUpperCase()}</span>
      <span className="lp-title">{preview?.title || address}</span>
      <span className="lp-domain">{domain}</span>
      {preview?.enabled && (
        <button type="button" className="chip" title="Request this page’s title over the network" disabled={fetching} onClick={fetchTitle}>
          {label}
        </button>
      )}
      {fetching && <span role="status">Fetching link title…</span>}
      {failure && preview?.enabled && <span role="alert">{failure}</span>}
      {read.status === 'failed' && <button type="button" className="chip" onClick={refetch}>Retry preview</button>}
    </div>
  )
}
