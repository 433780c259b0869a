// "Search everything": one field over every stack, results grouped by stack
// as the user types; arrows move, Enter opens the note in its stack,
// Ctrl+Enter pops the typed text as a new note.
import { Search } from 'lucide-react'
import { Fragment, useEffect, useMemo, useRef, useState } from 'react'
import { createPortal } from 'react-dom'
import { kindLabels } from '../capture/kinds.js'
import { shortDay } from '../format/dates.js'
import { cleanLabel } from '../format/labels.js'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { useFocusKeeper } from '../ui/DialogFrame.jsx'
import { ErrorBanner } from '../ui/marks.jsx'
import { overlayHost } from '../ui/host.js'
import { foundText, groupHits, snippetParts, tagQueryText } from './search_text.js'
import { useSearch } from './useSearch.js'

const rowId = (noteId) => `search-hit-${noteId}`

export function SearchResultRow({ id, hit, active, unlocked, now, onClick }) {
  const kind = kindLabels[hit.kind] ?? kindLabels.note
  const Icon = kind.icon
  let text
  if (hit.vaulted) text = cleanLabel(hit.label) || 'Sealed note'
  else if (!hit.snippet) text = kind.label
  else text = snippetParts(hit.snippet).map((p, i) => (p.marked ? <mark key={i}>{p.text}</mark> : <Fragment key={i}>{p.text}</Fragment>))
  return (
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events
    <div id={id} role="option" aria-selected={active} className={`result${active ? ' is-active' : ''}`} onClick={onClick}>
      <Icon className="icon icon-sm" aria-hidden="true" />
      <span className="snippet">{text}</span>
      <span className="rmeta">
        {hit.vaulted ? `${unlocked ? 'In the Vault' : 'In the Vault · unlock to search inside'} · ` : ''}{shortDay(hit.createdAt, now)}
      </span>
    </div>
  )
}

export function SearchDialog({ vault, onOpen, onPop, onClose }) {
  const unlocked = vault?.state === 'unlocked'
  const [text, setText] = useState('')
  const [chosen, setChosen] = useState(null)
  const [busy, setBusy] = useState(false)
  const [problem, setProblem] = useState(null)
  const field = useRef(null)
  const dialog = useRef(null)
  const pressedOnScrim = useRef(false)
  const [now] = useState(() => new Date())
  const result = useSearch(text, unlocked)
  const stacks = useQuery(reads.stackList({ includeArchived: true }), ['stacks'])
  const names = useMemo(() => new Map(stacks.read.status === 'ready' ? stacks.read.value.map((s) => [s.id, s.name]) : []), [stacks.read])
  const groups = useMemo(() => groupHits(result.hits), [result.hits])
  const flat = useMemo(() => groups.flatMap((g) => g.hits), [groups])
  const active = flat.find((h) => h.noteId === chosen) ?? flat[0] ?? null

  useFocusKeeper(dialog, () => field.current)
  useEffect(() => {
    if (active) document.getElementById(rowId(active.noteId))?.scrollIntoView?.({ block: 'nearest' })
  }, [active])

  const run = async (work) => {
    if (busy) return
    setBusy(true)
    setProblem(null)
    const answer = await work()
    if (answer != null) {
      setBusy(false)
      setProblem(answer)
    }
  }
  const open = (hit) => { if (hit) run(() => onOpen(hit)) }
  const pop = () => { const t = text.trim(); if (t !== '') run(() => onPop(t)) }

  const onFieldKey = (event) => {
    if (event.altKey || event.metaKey || event.shiftKey) return
    const at = active ? flat.indexOf(active) : -1
    if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && !event.ctrlKey) {
      event.preventDefault()
      const next = flat[Math.max(0, Math.min(flat.length - 1, at + (event.key === 'ArrowDown' ? 1 : -1)))]
      if (next) setChosen(next.noteId)
    } else if (event.key === 'Enter' && event.ctrlKey) {
      event.preventDefault()
      pop()
    } else if (event.key === 'Enter' && !event.repeat) {
      event.preventDefault()
      open(active)
    }
  }
  const onDialogKey = (event) => {
    event.stopPropagation()
    if (event.key === 'Escape') { event.preventDefault(); if (!busy) onClose() }
    else if (event.key === 'Tab') event.preventDefault()
    else if (event.key === 'k' && event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey) {
      event.preventDefault()
      field.current?.select()
    }
  }

  const nothing = !result.pending && result.query !== '' && !result.error && flat.length === 0
  const showResults = text.trim() !== '' || problem !== null
  return createPortal(
    // eslint-disable-next-line jsx-a11y/no-static-element-interactions
    <div
      className="scrim"
      onMouseDown={(e) => { pressedOnScrim.current = e.target === e.currentTarget }}
      onClick={(e) => { if (pressedOnScrim.current && e.target === e.currentTarget && !busy) onClose(); pressedOnScrim.current = false }}
    >
      {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions */}
      <div
        ref={dialog} className="dialog search-dialog" role="dialog" aria-modal="true" aria-label="Search everything"
        onKeyDown={onDialogKey} onMouseDown={(e) => { if (e.target !== field.current) e.preventDefault() }}
      >
        <div className="searchbox">
          <Search className="icon" aria-hidden="true" />
          <input
            ref={field} role="combobox" aria-label="Search" aria-expanded={flat.length > 0} aria-controls="search-results"
            aria-autocomplete="list" aria-activedescendant={active ? rowId(active.noteId) : undefined}
            placeholder="Search every stack…" autoComplete="off" spellCheck={false} value={text}
            onChange={(e) => setText(e.target.value)} onKeyDown={onFieldKey}
          />
          <kbd>Esc</kbd>
        </div>
        <div className="results" hidden={!showResults}>
          {problem && <ErrorBanner text={problem} />}
          {result.error && <ErrorBanner text={`Couldn’t search. ${result.error.message}`} />}
          <div id="search-results" role="listbox" aria-label="Results" aria-busy={result.pending}>
            {groups.map((g) => (
              <div key={g.stackId} role="group" aria-labelledby={`search-group-${g.stackId}`}>
                <div className="rgroup" id={`search-group-${g.stackId}`} role="presentation">
                  {stacks.read.status === 'ready' ? (names.get(g.stackId) ?? '…') : '…'}{g.archived ? ' · Archived' : ''} · {g.hits.length}
                </div>
                {g.hits.map((hit) => (
                  <SearchResultRow
                    key={hit.noteId} id={rowId(hit.noteId)} hit={hit} active={hit === active} unlocked={unlocked} now={now}
                    onClick={() => { setChosen(hit.noteId); open(hit) }}
                  />
                ))}
              </div>
            ))}
          </div>
          {result.vaultError && <ErrorBanner text={`Couldn’t search inside the Vault. ${result.vaultError.message}`} />}
          {result.pending && flat.length === 0 && !result.error && <div className="rgroup">Searching…</div>}
          {nothing && (
            <div className="empty">
              <h3>{result.unknownTags.length > 0 ? `No tag named ${tagQueryText(result.unknownTags[0])}.` : `No notes match “${result.query}”.`}</h3>
              {vault?.state === 'locked' && <p>Vault notes match by label only until you unlock.</p>}
            </div>
          )}
          <div className="sr-only" role="status">{result.pending || flat.length === 0 ? '' : foundText(flat.length)}</div>
        </div>
        <div className="foot">
          <span><kbd>↑</kbd><kbd>↓</kbd> move</span>
          <span><kbd>↵</kbd> open in its stack</span>
          <span><kbd>Ctrl</kbd><kbd>↵</kbd> pop as a new note</span>
          <span className="foot-right">{vault?.state === 'locked' ? 'Vault notes match by label only until unlocked' : unlocked ? 'Searching inside the Vault too' : ''}</span>
        </div>
      </div>
    </div>,
    overlayHost(),
  )
}
