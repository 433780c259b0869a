// StackStream: the main window's view of one stack or smart stack: the
// filter bar, select mode's bulk bar, the notices, and the scrolling tab
// panel in which StreamList draws the notes. It decides what the panel shows
// for each state of the stream index, carries filter and view choices to the
// shell, and brings a note asked for by search or an open request into view.
import { TriangleAlert } from 'lucide-react'
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { tagKey } from '../card/card_text.js'
import { STACK_PANEL_ID, stackTabId } from '../main/tab_logic.js'
import { useLapsingNotice } from '../notices/lapsing.js'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'
import { BulkActions } from './BulkActions.jsx'
import { OrganizationPanel } from './OrganizationPanel.jsx'
import { keepShown, selectNote, selectedRows, startSelection } from './selection.js'
import { StreamList } from './StreamList.jsx'
import { StreamFilters } from './StreamFilters.jsx'
import { StreamNoticeView } from './StreamNoticeView.jsx'
import { EMPTY_FILTER_LINE, FILTER_CLEARED, STREAM_LOAD_FAILED, emptyStreamTitle } from './stream_texts.js'

const FADE_MS = 6000
const ALL = Object.freeze({ filter: 'all', tag: null })

function inTextOrLayer(target) {
  if (!(target instanceof Element)) return false
  if (target.closest('textarea, select, [contenteditable=""], [contenteditable=true], [role=dialog], [role=alertdialog], [role=menu], .popover')) return true
  return target.tagName === 'INPUT' && target.type !== 'checkbox'
}

function Placeholder() {
  return (
    <div className="stream" aria-hidden="true">
      <div className="daygroup">
        <div className="skel" /><div className="skel" style={{ height: 56 }} /><div className="skel" style={{ height: 96 }} />
      </div>
    </div>
  )
}

// The last ready index of this stack, with the filters it was made for.
function useDisplayedIndex(index, stackId, filters, indexFilters) {
  const kept = useRef(null)
  if (index.read.status === 'ready') {
    kept.current = { stackId, value: index.read.value, filters: indexFilters ?? filters }
  } else if (kept.current?.stackId !== stackId) {
    kept.current = null
  }
  return kept.current
}

export function StackStream({
  preferences, noticeTime, index, indexFilters, stackId, stackName, smart = false, stacks, filters, view,
  vaultUnlocked, offers, onChoose, notices, editGuard, reveal, onRevealed, onOpenRemoved, onOpenTags,
}) {
  const shown = useDisplayedIndex(index, stackId, filters, indexFilters)
  const rows = shown?.value.rows ?? []
  const shownFilters = shown?.filters ?? filters
  const [scrollEl, setScrollEl] = useState(null)
  const [selection, setSelection] = useState(null)
  const [notice, setNotice] = useState(null)
  const noticeIds = useRef(0)
  const tags = useQuery(reads.tagList(), ['tags'])

  const say = useCallback((next) => {
    setNotice(next ? { ...next, id: ++noticeIds.current } : null)
  }, [])
  const dismissNotice = useCallback((gone) => setNotice((n) => (n === gone ? null : n)), [])
  useEffect(() => {
    if (!notice?.fades) return undefined
    const timer = setTimeout(() => setNotice((n) => (n?.id === notice.id ? null : n)), FADE_MS)
    return () => clearTimeout(timer)
  }, [notice])

  // A notice about notes that left the stream goes once one of them is back
  // (put back from the Archive & Trash page, say).
  useLapsingNotice(notice, rows, dismissNotice)

  const selecting = selection?.stackId === stackId
  useEffect(() => {
    setSelection((s) => (s && s.stackId === stackId ? keepShown(s, rows) : s))
  }, [rows, stackId])

  // The scroll position goes back to the top whenever what is listed changes.
  const listKey = `${stackId} ${shownFilters.filter} ${shownFilters.sort} ${shownFilters.tag ?? ''}`
  useLayoutEffect(() => { if (scrollEl) scrollEl.scrollTop = 0 }, [scrollEl, listKey])

  const guarded = useCallback(async () => (editGuard.current ? editGuard.current({}) : true), [editGuard])
  const chooseFilters = useCallback(async (changes, useGuard = true) => {
    if (useGuard && !(await guarded())) return false
    return onChoose({ filters: { ...filters, ...changes } })
  }, [filters, guarded, onChoose])

  const chooseTag = useCallback(async (tag) => {
    if ((tag ?? null) === (filters.tag ?? null)) return
    if (!(await guarded())) return
    scrollEl?.focus()
    onChoose({ filters: { ...filters, tag: tag ?? null } })
  }, [filters, guarded, onChoose, scrollEl])

  const toggleView = useCallback(() => onChoose({ view: view === 'grid' ? 'stream' : 'grid' }), [onChoose, view])

  // Escape leaves select mode; g toggles the view.
  useEffect(() => {
    const onKey = (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey || event.repeat || !scrollEl) return
      if (scrollEl.closest('[hidden]') || inTextOrLayer(event.target)) return
      if (event.key === 'Escape' && selecting) { setSelection(null); return }
      if ((event.key === 'g' || event.key === 'G') && rows.length > 0) toggleView()
    }
    document.addEventListener('keydown', onKey)
    return () => document.removeEventListener('keydown', onKey)
  }, [scrollEl, selecting, toggleView, rows.length])

  // A note asked for elsewhere: clear a filter that hides it, once per reveal.
  const revealState = useRef({ cleared: null, refused: null })
  const forThisStack = reveal && reveal.stackId === stackId ? reveal : null
  const inRows = forThisStack ? rows.some((r) => r.id === forThisStack.noteId) : false
  const filtered = shownFilters.filter !== 'all' || !!shownFilters.tag
  useEffect(() => {
    if (!forThisStack || inRows || !shown || !filtered || revealState.current.cleared === forThisStack) return
    revealState.current.cleared = forThisStack
    say({ tone: 'done', text: FILTER_CLEARED, fades: true })
    onChoose({ filters: { ...filters, ...ALL } }).then((ok) => { if (!ok) revealState.current.refused = forThisStack })
  }, [forThisStack, inRows, shown, filtered, filters, onChoose, say])
  // Held back while the list shown is not yet the cleared filter's: once
  // that has loaded without the note, the list says it is not there.
  const holdBack = forThisStack && !inRows && revealState.current.refused !== forThisStack
    && (index.read.status === 'loading' || (revealState.current.cleared === forThisStack && filtered))
  const listReveal = forThisStack && !holdBack ? forThisStack : null

  const select = useCallback((noteId, shift) => {
    setSelection((s) => selectNote(s && s.stackId === stackId ? s : startSelection(stackId), rows, noteId, shift))
  }, [rows, stackId])

  let body
  if (!shown && index.read.status === 'loading') body = <Placeholder />
  else if (!shown) body = null
  else if (shown.value.stackCount === 0) {
    body = (
      <div className="empty">
        <h2>Nothing here yet.</h2>
        <p>Pop your first note above. Paste a link, a key, a part number, a half-baked prompt. Quillory sorts out what it is.</p>
        {offers && <div className="row">{offers}</div>}
      </div>
    )
  } else if (rows.length === 0) {
    body = (
      <div className="empty">
        <h2>{emptyStreamTitle(shownFilters.filter, stackName, shownFilters.tag)}</h2>
        <p>{EMPTY_FILTER_LINE}</p>
        <div className="row">
          <button type="button" className="btn" onClick={() => { scrollEl?.focus(); chooseFilters(ALL) }}>Clear filter</button>
        </div>
      </div>
    )
  } else if (scrollEl) {
    body = (
      <StreamList
        key={stackId}
        preferences={preferences} index={shown.value} scrollEl={scrollEl} stackId={stackId} stackName={stackName}
        stacks={stacks} smart={smart} sort={shownFilters.sort} reorderable={!smart && !['archived', 'trash'].includes(shownFilters.filter)}
        view={view} vaultUnlocked={vaultUnlocked} selected={selecting ? selection.ids : EMPTY_SET}
        select={select} say={say} editGuard={editGuard} reveal={listReveal} onRevealed={onRevealed}
        onTag={chooseTag} onManageTags={onOpenTags}
      />
    )
  }

  const tagColor = useMemo(() => {
    if (!filters.tag || tags.read.status !== 'ready') return null
    const key = tagKey(filters.tag)
    return tags.read.value.find((t) => tagKey(t.name) === key)?.color ?? null
  }, [filters.tag, tags.read])

  const openRemoved = async (n) => {
    if (await onOpenRemoved?.(n.opens === 'trash' ? 'trash' : 'archived')) setNotice((cur) => (cur?.id === n.id ? null : cur))
  }

  return (
    <>
      <StreamFilters
        filters={filters} view={view} selecting={selecting} allowManual={!smart} tagColor={tagColor}
        onFilter={(filter) => chooseFilters({ filter })} onClearTag={() => chooseTag(null)}
        onSort={(sort) => onChoose({ filters: { ...filters, sort } })} onView={(v) => onChoose({ view: v })}
        onSelect={() => setSelection(selecting ? null : startSelection(stackId))}
      />
      {selecting && (
        <BulkActions
          rows={rows} selected={selectedRows(selection, rows)} stackId={stackId} smart={smart} stacks={stacks}
          preferences={preferences} say={say} editGuard={editGuard} onLeave={() => setSelection(null)}
        />
      )}
      {notices}
      {index.read.status === 'failed' && (
        <div className="banner" role="alert">
          <TriangleAlert className="icon icon-sm banner-icon" aria-hidden="true" />
          <span>{`${STREAM_LOAD_FAILED} ${index.read.error.message} The capture box still works.`}</span>
          <button type="button" className="btn" onClick={index.refetch}>Retry</button>
        </div>
      )}
      <StreamNoticeView notice={notice} noticeTime={noticeTime} onDismiss={() => setNotice(null)} onOpen={onOpenRemoved ? openRemoved : null} />
      {!smart && !['archived', 'trash'].includes(filters.filter) && (
        <OrganizationPanel key={stackId} stackId={stackId} beforeChange={guarded} />
      )}
      <div
        ref={setScrollEl}
        className={`scroll${selecting ? ' is-selecting' : ''}`}
        role="tabpanel" id={STACK_PANEL_ID} aria-labelledby={stackTabId(stackId)}
        aria-busy={index.read.status === 'loading'} tabIndex={0}
      >
        {body}
      </div>
    </>
  )
}

const EMPTY_SET = new Set()
