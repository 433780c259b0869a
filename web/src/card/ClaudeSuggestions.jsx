// Claude's suggestions on a card: a suggested edit above the card's foot
// (the old text struck, the new text beside it, Accept and Discard) and
// suggested tags below it (one button per name, Add all, Dismiss). Only the
// first of each kind shows. Claude's texts are drawn as text, never as markup.
import { Check, MessageSquare, X } from 'lucide-react'
import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'

// One side of an edit, clamped to a few lines until expanded.
function ClaudeEditText({ side, text }) {
  const box = useRef(null)
  const [expanded, setExpanded] = useState(false)
  const [overflows, setOverflows] = useState(false)
  useLayoutEffect(() => {
    const el = box.current
    if (!el || expanded) return undefined
    const measure = () => setOverflows(el.scrollHeight - el.clientHeight > 1)
    measure()
    if (typeof ResizeObserver === 'undefined') return undefined
    const observer = new ResizeObserver(measure)
    observer.observe(el)
    return () => observer.disconnect()
  }, [expanded, text])
  const Tag = side === 'old' ? 'del' : 'ins'
  const lead = side === 'old' ? 'Replaces:' : 'With:'
  return (
    <>
      <Tag ref={box} className={`claude-edit-${side}${expanded ? '' : ' is-clamped'}`}>
        <span className="sr-only">{`${lead} `}</span>{text}
      </Tag>
      {(overflows || expanded) && (
        <button type="button" className="showmore" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {expanded ? 'Show less' : 'Show more'}
        </button>
      )}
    </>
  )
}

function ClaudeEditSuggestion({ noteId, suggestion, host, onAnswered }) {
  const [running, setRunning] = useState(false)
  const answer = async (how) => {
    if (running) return
    setRunning(true)
    const outcome = await host.answerClaudeEdit(suggestion.id, how)
    setRunning(false)
    if (outcome === 'done') onAnswered(suggestion.id)
    if (outcome !== 'failed') host.focusCard(noteId)
  }
  return (
    <div className="claude-edit" role="group" aria-label="Claude suggests an edit">
      <p className="claude-lead"><MessageSquare className="icon icon-xs" aria-hidden="true" />Claude suggests an edit</p>
      <ClaudeEditText side="old" text={suggestion.old ?? ''} />
      <ClaudeEditText side="new" text={suggestion.new ?? ''} />
      <div className="claude-edit-actions" inert={running}>
        <button type="button" className="claude-btn is-primary" onClick={() => answer('accept')}>
          <Check className="icon icon-xs" aria-hidden="true" />Accept
        </button>
        <button type="button" className="claude-btn" onClick={() => answer('discard')}>Discard</button>
      </div>
    </div>
  )
}

function ClaudeTagSuggestion({ noteId, suggestion, host, onAnswered, onNames }) {
  const [running, setRunning] = useState(false)
  const group = useRef(null)
  const refocus = useRef(null)
  const names = suggestion.names ?? []
  useEffect(() => {
    if (refocus.current == null) return
    const tags = group.current?.querySelectorAll('.ghost-tag') ?? []
    tags[Math.min(refocus.current, tags.length - 1)]?.focus()
    refocus.current = null
  })
  const answer = async (what, at = -1) => {
    if (running) return
    setRunning(true)
    const outcome = await host.answerClaudeTags(suggestion.id, what)
    setRunning(false)
    if (outcome === 'done' && typeof what === 'object' && names.length > 1) {
      refocus.current = at
      onNames(suggestion.id, names.filter((n) => n !== what.add))
      return
    }
    if (outcome === 'done') onAnswered(suggestion.id)
    if (outcome !== 'failed') host.focusCard(noteId)
  }
  return (
    <div ref={group} className="claude-tags" role="group" aria-label="Tags Claude suggests" inert={running}>
      <span className="claude-lead"><MessageSquare className="icon icon-xs" aria-hidden="true" />Claude suggests</span>
      {names.map((name, i) => (
        <button key={name} type="button" className="ghost-tag" aria-label={`Add #${name}`} onClick={() => answer({ add: name }, i)}>
          {`+ #${name}`}
        </button>
      ))}
      <span className="claude-tags-end">
        <button type="button" className="claude-btn" onClick={() => answer('all')}>Add all</button>
        <button type="button" className="claude-btn is-icon" aria-label="Dismiss the tags Claude suggests" title="Dismiss"
          onClick={() => answer('dismiss')}>
          <X className="icon icon-xs" aria-hidden="true" />
        </button>
      </span>
    </div>
  )
}

/** The note's first edit suggestion, the foot, then its first tags suggestion. */
export function ClaudeSuggestions({ noteId, suggests, host, foot }) {
  const query = useQuery(suggests ? reads.claudeSuggestions({ noteId }) : null, ['notes'])
  const list = suggests && query.read.status === 'ready' && Array.isArray(query.read.value) ? query.read.value : []
  const edit = list.find((s) => s.kind === 'edit')
  const tags = list.find((s) => s.kind === 'tags')
  const drop = (id) => query.replace(list.filter((s) => s.id !== id))
  const rename = (id, names) => query.replace(list.map((s) => (s.id === id ? { ...s, names } : s)))
  return (
    <>
      {edit && <ClaudeEditSuggestion key={edit.id} noteId={noteId} suggestion={edit} host={host} onAnswered={drop} />}
      {foot}
      {tags && <ClaudeTagSuggestion key={tags.id} noteId={noteId} suggestion={tags} host={host} onAnswered={drop} onNames={rename} />}
    </>
  )
}
