// StreamList: one stack's notes inside the panel's scroll container, as day
// heads and cards (stream view) or cards in one to three columns (grid
// view). Only the items in and near the view are in the page; the full note
// of a card is fetched only while it is drawn (NoteRowCache). The list owns
// card focus and keys, manual reordering, click selection in select mode and
// which card is being edited.
import { useVirtualizer } from '@tanstack/react-virtual'
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import NoteCard from '../card/NoteCard.jsx'
import { createNoteActions } from '../card/note_actions.js'
import { flatStream, groupStream } from '../format/dates.js'
import { invokeCommand } from '../shell/commands.js'
import { onDataChanged } from '../shell/events.js'
import { problemText } from './card_host.js'
import {
  GRID_ESTIMATE, GRID_GAP, GROUP_END_GAP, HEAD_ESTIMATE, NOTE_ESTIMATE, NOTE_GAP, OVERSCAN, SCROLL_PADDING_END, gridLanes,
} from './grid.js'
import { NoteRowCache } from './note_row_cache.js'
import { ReorderHandle, reorderBefore, stepTarget } from './ReorderHandle.jsx'
import { NOT_IN_STREAM } from './stream_texts.js'

const CLICK_SELECT_SKIP = 'a, button, input, label, [contenteditable=""], [contenteditable=true], .popover'

// The notes row cache of the list, with its listener on data changes.
function useRowCache() {
  const [, setTick] = useState(0)
  const cache = useMemo(() => new NoteRowCache({
    fetchRows: (ids) => invokeCommand('notes_by_ids', { ids }),
    onChange: () => setTick((t) => t + 1),
  }), [])
  useEffect(() => {
    let live = true
    let unlisten = null
    onDataChanged((payload) => {
      if (payload?.area === 'vault') cache.purge()
      else if (payload?.area === 'notes' || payload?.area === 'tags') cache.invalidate()
    }).then((u) => { if (live) { unlisten = u; cache.start() } else u().catch(() => {}) }, () => {
      console.warn('notes_by_ids will not refresh on its own: a listener was refused')
      if (live) cache.start()
    })
    return () => {
      live = false
      cache.stop()
      unlisten?.().catch(() => {})
    }
  }, [cache])
  return cache
}

function DayHead({ item }) {
  return (
    <h2 className={`dayhead${item.pinned ? ' is-pinned' : ''}`} data-parity={item.even ? 'even' : 'odd'}>
      <span className="dayhead-label">{item.label}</span>
      <span className="daytrail" aria-hidden="true">
        {item.trail.map((c) => <i key={c} style={{ '--c': `var(--c-${c})` }} />)}
      </span>
      <span className="dayhead-count">{item.count}</span>
    </h2>
  )
}

const Card = memo(NoteCard)

// Where each note sits among the items, as get(id) and has(id). The map is
// made on first use: drawing the first cards of a large stack asks for no
// position, and a map of every note is a pass over all of them.
function notePositions(items) {
  let map = null
  const built = () => {
    if (map === null) {
      map = new Map()
      items.forEach((item, i) => { if (item.type === 'note') map.set(item.row.id, i) })
    }
    return map
  }
  return { get: (id) => built().get(id), has: (id) => built().has(id) }
}

export function StreamList({
  preferences, index, scrollEl, stackId, stackName, stacks, smart = false, sort, reorderable, view, vaultUnlocked,
  selected, select, say, editGuard, reveal, onRevealed, onTag, onManageTags,
}) {
  const rows = index.rows
  const grid = view === 'grid'
  const [now, setNow] = useState(() => new Date())
  useEffect(() => {
    const onFocus = () => setNow(new Date())
    window.addEventListener('focus', onFocus)
    return () => window.removeEventListener('focus', onFocus)
  }, [])
  const format = preferences?.dateFormat ?? 'written'
  const items = useMemo(
    () => (grid ? flatStream(rows) : groupStream(rows, now, sort, format)),
    [grid, rows, now, sort, format],
  )
  const cache = useRowCache()
  const [expanded, setExpanded] = useState(() => new Set())
  const [editing, setEditing] = useState(null) // {id, point}
  const [focusAsk, setFocusAsk] = useState(null) // {id, pending, n}
  const editorHandle = useRef(null)
  const listRef = useRef(null)
  const [width, setWidth] = useState(() => Math.max(0, (scrollEl?.clientWidth ?? 0) - 44))
  useLayoutEffect(() => {
    const el = listRef.current
    if (!el || typeof ResizeObserver === 'undefined') return undefined
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width))
    observer.observe(el)
    return () => observer.disconnect()
  }, [])
  const lanes = grid ? gridLanes(width) : 1

  const indexOfId = useMemo(() => notePositions(items), [items])
  const stickyIndex = useRef(0)
  // The room the sticky day head takes at the top of the view (its measured
  // height and the gap under it): a card scrolled to, by the list or by the
  // browser's own focus scrolling, lands below it rather than under it.
  const [headRoom, setHeadRoom] = useState(HEAD_ESTIMATE)
  const keep = [editing?.id, focusAsk?.id].filter((id) => id != null).map((id) => indexOfId.get(id)).filter((i) => i !== undefined)

  // The windowing lays out every item again whenever the key function
  // changes: kept for as long as the items are, a render costs the window,
  // not the whole stack.
  const estimateSize = useCallback(
    (i) => (grid ? GRID_ESTIMATE : items[i]?.type === 'head' ? HEAD_ESTIMATE : NOTE_ESTIMATE),
    [grid, items],
  )
  const getItemKey = useCallback((i) => items[i]?.key ?? i, [items])
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollEl,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    lanes,
    scrollPaddingStart: grid ? 0 : headRoom,
    paddingEnd: SCROLL_PADDING_END,
    rangeExtractor: (range) => {
      const out = new Set()
      for (let i = Math.max(0, range.startIndex - range.overscan); i <= Math.min(range.count - 1, range.endIndex + range.overscan); i++) out.add(i)
      if (!grid) {
        let head = range.startIndex
        while (head > 0 && items[head]?.type !== 'head') head--
        if (items[head]?.type === 'head') { stickyIndex.current = head; out.add(head) }
      }
      for (const i of keep) out.add(i)
      return [...out].sort((a, b) => a - b)
    },
  })
  const virtualItems = virtualizer.getVirtualItems()
  const stickySize = grid ? 0 : virtualizer.measurementsCache[stickyIndex.current]?.size ?? HEAD_ESTIMATE
  useLayoutEffect(() => {
    const room = Math.ceil(stickySize)
    if (room > 0 && room !== headRoom) setHeadRoom(room)
  }, [stickySize, headRoom])
  useLayoutEffect(() => {
    if (!scrollEl) return undefined
    scrollEl.style.scrollPaddingTop = grid ? '' : `${headRoom}px`
    return () => { scrollEl.style.scrollPaddingTop = '' }
  }, [scrollEl, grid, headRoom])

  // Items that keep their place keep their measured column; any other change starts the columns again.
  const lastKeys = useRef([])
  useLayoutEffect(() => {
    const keys = items.map((i) => i.key)
    const prev = lastKeys.current
    const kept = prev.every((k, i) => keys[i] === k)
    lastKeys.current = keys
    if (!kept) {
      virtualizer.measure()
      // measure() forgets every size, and a drawn item is measured again only
      // when it resizes (and not at all while the list scrolls): take the
      // drawn ones' sizes now, or they keep the estimate and overlap.
      for (const el of listRef.current?.querySelectorAll(':scope > [data-index]') ?? []) {
        virtualizer.getMeasurements()
        virtualizer.resizeItem(Number(el.dataset.index), Math.round(el.getBoundingClientRect().height))
      }
    }
  }, [items, virtualizer])

  // Full rows for the items being drawn.
  const wantedKey = virtualItems.map((v) => v.key).join(' ')
  useEffect(() => {
    const ids = virtualItems.map((v) => items[v.index]).filter((i) => i?.type === 'note').map((i) => i.row.id)
    cache.want(ids, Math.round(scrollEl?.scrollTop ?? 0))
  })

  // Editing ends when its note leaves the items.
  useEffect(() => {
    if (editing && !indexOfId.has(editing.id)) setEditing(null)
  }, [editing, indexOfId])

  const settle = useCallback(async (options = {}, only = null) => {
    const open = editing
    if (!open || (only && only !== open.id)) return true
    const outcome = await (editorHandle.current?.settle?.() ?? 'saved')
    if (outcome === 'refused') return false
    if (options.end) setEditing((e) => (e?.id === open.id ? null : e))
    return true
  }, [editing])
  useEffect(() => {
    const slot = editGuard
    const mine = (options) => settle(options)
    slot.current = mine
    return () => { if (slot.current === mine) slot.current = null }
  }, [editGuard, settle])

  const focusCard = useCallback((id) => setFocusAsk((f) => ({ id, pending: true, n: (f?.n ?? 0) + 1 })), [])
  useLayoutEffect(() => {
    if (!focusAsk?.pending) return
    const at = indexOfId.get(focusAsk.id)
    if (at === undefined) return
    const card = listRef.current?.querySelector(`article[data-id="${CSS.escape(focusAsk.id)}"]`)
    virtualizer.scrollToIndex(at, { align: 'auto' })
    if (card) {
      card.focus({ preventScroll: true })
      setFocusAsk((f) => (f === focusAsk ? { ...f, pending: false } : f))
    }
  })

  const reorder = useCallback(async (id, target, after) => {
    const beforeId = reorderBefore(rows, id, target, after)
    if (beforeId === undefined) return
    if (!(await settle())) return
    try {
      await invokeCommand('note_reorder', { stackId, id, beforeId })
      say({ tone: 'done', text: 'Note order saved.' })
    } catch (error) {
      say({ tone: 'problem', text: problemText('Couldn’t reorder the note.', error) })
    }
  }, [rows, settle, stackId, say])
  const step = useCallback((id, direction) => {
    const drop = stepTarget(rows, id, direction)
    if (drop) reorder(id, drop.target, drop.after)
  }, [rows, reorder])

  // Reveal: focus the note, or say it is not in the stream.
  const lastReveal = useRef(null)
  useEffect(() => {
    if (!reveal || lastReveal.current === reveal) return
    lastReveal.current = reveal
    onRevealed?.(reveal)
    if (indexOfId.has(reveal.noteId)) focusCard(reveal.noteId)
    else say({ tone: 'done', text: NOT_IN_STREAM })
  }, [reveal, indexOfId, onRevealed, focusCard, say])

  // View switch: keep the focused card at the top of the view, else go to the top.
  const lastView = useRef(view)
  useEffect(() => {
    if (lastView.current === view || !scrollEl) { lastView.current = view; return undefined }
    lastView.current = view
    const focused = scrollEl.contains(document.activeElement) ? document.activeElement.closest('article[data-id]')?.getAttribute('data-id') : null
    const at = focused ? indexOfId.get(focused) : undefined
    let frames = 0
    let held = 0
    let frame = 0
    let stopped = false
    const stop = () => { stopped = true; cancelAnimationFrame(frame) }
    const tick = () => {
      if (stopped) return
      const target = at === undefined ? 0 : (virtualizer.getOffsetForIndex(at, 'start')?.[0] ?? 0)
      held = Math.abs(scrollEl.scrollTop - target) <= 1 ? held + 1 : 0
      if (held === 0) scrollEl.scrollTop = target
      if (held >= 4 || ++frames >= 40) return
      frame = requestAnimationFrame(tick)
    }
    frame = requestAnimationFrame(tick)
    for (const type of ['wheel', 'pointerdown', 'keydown']) scrollEl.addEventListener(type, stop, { once: true })
    return () => {
      stop()
      for (const type of ['wheel', 'pointerdown', 'keydown']) scrollEl.removeEventListener(type, stop)
    }
  }, [view, scrollEl, indexOfId, virtualizer])

  // The card host: the note actions over this list's cache, rows and editing.
  // It keeps one identity for the life of the list (cards are memoised on
  // it); each call reads the list's newest state.
  const latest = useRef({})
  latest.current = {
    rows, stackName, stacks, stackId, smart, select, say, settle, indexOfId, editing, onTag, onManageTags, current: focusAsk?.id,
  }
  const host = useMemo(() => {
    const now = () => latest.current
    const readyNote = (id) => {
      const hydrated = cache.get(id)
      return hydrated?.status === 'ready' ? hydrated.row : null
    }
    return createNoteActions({
      say: (notice) => now().say(notice),
      stamp: () => cache.stamp(),
      land: (note, stamp) => cache.land(note, stamp),
      cachedNote: readyNote,
      rows: () => now().rows,
      stackName: () => now().stackName,
      stacks: () => now().stacks ?? [],
      currentStackId: () => now().stackId,
      isSmart: () => !!now().smart,
      settle: async (id) => ((await now().settle({}, id)) ? 'saved' : 'refused'),
      endEditing: (id) => setEditing((e) => (e?.id === id ? null : e)),
      focusCard,
      isCurrentCard: (id) => now().current === id,
      passThrough: {
        select: (id, shift) => now().select(id, shift),
        focusCard,
        reveal: (id) => (now().indexOfId.has(id) ? focusCard(id) : now().say({ tone: 'done', text: NOT_IN_STREAM })),
        edit: async (id, point = null) => {
          if (readyNote(id)?.body == null || now().editing?.id === id) return
          if (!(await now().settle({ end: true }))) return
          setEditing({ id, point })
        },
        doneEditing: (id, focus = true) => {
          setEditing((e) => (e?.id === id ? null : e))
          if (focus !== false) focusCard(id)
        },
        editor: (handle) => { editorHandle.current = handle },
        saving: () => {
          const stamp = cache.stamp()
          return (row) => cache.land(row, stamp)
        },
        showTag: (name) => now().onTag(name),
        manageTags: (name) => now().onManageTags?.(name),
      },
    })
  }, [cache, focusCard])

  const onCardKey = (event, item) => {
    if (!event.target.matches?.('article[data-id]')) return
    if (event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return
    const id = item.row.id
    const at = indexOfId.get(id)
    const walk = (direction) => {
      for (let i = at + direction; i >= 0 && i < items.length; i += direction) {
        if (items[i].type === 'note') { focusCard(items[i].row.id); return }
      }
    }
    const key = event.key
    const handled = ['j', 'k', 'ArrowDown', 'ArrowUp', 'p', 'e', 'Enter', 'Delete', 'x']
    if (!handled.includes(key)) return
    event.preventDefault()
    if (key === 'j' || key === 'ArrowDown') return walk(1)
    if (key === 'k' || key === 'ArrowUp') return walk(-1)
    if (event.repeat) return
    const hydrated = cache.get(id)
    if (key === 'p') { if (hydrated?.status === 'ready') host.pin(hydrated.row); return }
    if (key === 'e') { host.edit(id); return }
    if (key === 'Enter') {
      const more = event.target.querySelector('.showmore[aria-expanded=false]')
      if (more) more.click()
      else host.edit(id)
      return
    }
    if (key === 'Delete') { host.trash(id); return }
    select(id, false)
  }

  const onCardClick = (event, item) => {
    if (!scrollEl.classList.contains('is-selecting') || event.target.closest(CLICK_SELECT_SKIP)) return
    select(item.row.id, event.shiftKey)
  }

  const totalSize = virtualizer.getTotalSize()
  const laneWidth = `calc((100% - ${(lanes - 1) * GRID_GAP}px) / ${lanes})`
  return (
    <div ref={listRef} className="stream" style={{ position: 'relative', height: totalSize }}>
      {virtualItems.map((v) => {
        const item = items[v.index]
        if (!item) return null
        const sticky = !grid && item.type === 'head' && v.index === stickyIndex.current
        // A head keeps the day group's gap under it, so its first card starts below it.
        const gapBelow = grid ? 0 : item.type === 'head' ? NOTE_GAP : item.last ? GROUP_END_GAP : NOTE_GAP
        const style = grid
          ? { position: 'absolute', top: 0, left: `calc(${v.lane} * (${laneWidth} + ${GRID_GAP}px))`, width: laneWidth, transform: `translateY(${v.start}px)` }
          : sticky
            ? { position: 'sticky', top: 0, zIndex: 2, paddingBottom: gapBelow }
            : { position: 'absolute', top: 0, left: 0, width: '100%', transform: `translateY(${v.start}px)`, zIndex: item.type === 'head' ? 2 : undefined, paddingBottom: gapBelow }
        if (item.type === 'head') {
          return (
            <div key={v.key} data-index={v.index} ref={virtualizer.measureElement} style={style}>
              <DayHead item={item} />
            </div>
          )
        }
        const id = item.row.id
        const hydrated = cache.get(id)
        const withheld = hydrated?.status === 'withheld'
        return (
          // eslint-disable-next-line jsx-a11y/no-static-element-interactions
          <div
            key={v.key} data-index={v.index} data-reorder-id={id} ref={virtualizer.measureElement}
            className={sort === 'manual' && reorderable ? 'stream-item has-handle' : 'stream-item'}
            style={withheld ? { ...style, minHeight: v.size } : style}
            onKeyDown={(e) => onCardKey(e, item)} onClick={(e) => onCardClick(e, item)}
            onMouseDown={(e) => { if (e.shiftKey && scrollEl.classList.contains('is-selecting') && !e.target.closest(CLICK_SELECT_SKIP)) e.preventDefault() }}
            onFocus={(e) => {
              const card = e.target.closest?.('article[data-id]')
              if (card && focusAsk?.id !== id) setFocusAsk((f) => ({ id, pending: false, n: (f?.n ?? 0) + 1 }))
            }}
          >
            {sort === 'manual' && reorderable && (
              <ReorderHandle noteId={id} disabled={editing !== null} scrollEl={scrollEl} onDrop={reorder} onStep={step} />
            )}
            <Card
              preferences={preferences} row={item.row} dated={item.dated} entry={hydrated} now={now}
              expanded={expanded.has(id)}
              onToggle={() => setExpanded((s) => { const n = new Set(s); if (n.has(id)) n.delete(id); else n.add(id); return n })}
              editing={editing?.id === id} editPoint={editing?.id === id ? editing.point : null}
              selected={selected.has(id)} vaultUnlocked={vaultUnlocked} revealed={null} host={host}
            />
          </div>
        )
      })}
    </div>
  )
}
