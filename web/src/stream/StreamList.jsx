// StreamList: one stack's notes inside the panel's scroll container, as day
// heads and cards (stream view) or cards in one to three columns (grid
// view). Only the items in and near the view are in the page; the full note
// of a card is fetched only while it is drawn (NoteRowCache). The list owns
// card focus and keys, manual reordering, click selection in select mode and
// which card is being edited; each of these is a hook or module beside it,
// and the list lays out what they give.
import { memo, useEffect, useRef } from 'react'
import NoteCard from '../card/NoteCard.jsx'
import { TagActionDialog } from '../settings/TagActionDialog.jsx'
import { setSelectionProvider } from '../shell/boot.js'
import { cardInput } from './card_input.js'
import { GRID_GAP, GROUP_END_GAP, NOTE_GAP } from './grid.js'
import { ReorderHandle } from './ReorderHandle.jsx'
import { useCardEditing } from './useCardEditing.js'
import { useCardFocus, useFocusLanding } from './useCardFocus.js'
import { useCardHost } from './useCardHost.js'
import { useExpandedCards } from './useExpandedCards.js'
import { useGridLanes } from './useGridLanes.js'
import { useNoteReorder } from './useNoteReorder.js'
import { useDrawnRows, useRowCache } from './useRowCache.js'
import { useSealedPeek } from './useSealedPeek.js'
import { useStreamItems } from './useStreamItems.js'
import { useStreamReveal } from './useStreamReveal.js'
import { useStreamWindowing } from './useStreamWindowing.js'
import { useTagRename } from './useTagRename.js'
import { useViewSwitchScroll } from './useViewSwitchScroll.js'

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

// Every input of a card is its own value or one of the list's stable
// objects (the host; `toggleExpanded`, which the card calls with its note's
// id), so a change to one card redraws that card alone.
const Card = memo(NoteCard)

// Where a note falls in the alternations the themes draw (every second card,
// every third), counted along the stack's whole list: a place among the rows
// mounted now would change under a card as the window moves.
function rowTurns(place) {
  return { 'data-parity': place % 2 ? 'even' : 'odd', 'data-third': place % 3 === 2 ? '' : undefined }
}

export function StreamList({
  preferences, index, scrollEl, stackId, stackName, stacks, smart = false, sort, reorderable, view, vaultUnlocked,
  selected, select, say, editGuard, reveal, onRevealed, onTag, onManageTags,
}) {
  const rows = index.rows
  const grid = view === 'grid'
  const { now, items, indexOfId } = useStreamItems({ rows, grid, sort, format: preferences?.dateFormat ?? 'written' })
  const cache = useRowCache()
  const { expanded, toggleExpanded } = useExpandedCards()
  const { editing, setEditing, editorHandle, settle } = useCardEditing({ indexOfId, editGuard })
  const { focusAsk, focusCard, markFocused, markLanded } = useCardFocus()
  const listRef = useRef(null)
  const lanes = useGridLanes(listRef, scrollEl, grid)

  const { virtualizer, virtualItems, stickyIndex } = useStreamWindowing({
    items, grid, lanes, scrollEl, listRef, indexOfId, keepIds: [editing?.id, focusAsk?.id],
  })
  useDrawnRows(cache, virtualItems, items, scrollEl)
  useFocusLanding({ focusAsk, markLanded, indexOfId, listRef, virtualizer })

  const { reorder, step } = useNoteReorder({ rows, settle, stackId, say })
  useStreamReveal({ reveal, onRevealed, indexOfId, focusCard, say })
  useViewSwitchScroll({ view, scrollEl, indexOfId, virtualizer })

  const peek = useSealedPeek()
  const tagRename = useTagRename(focusCard)
  const host = useCardHost({
    cache, focusCard, setEditing, editorHandle, peek,
    state: {
      rows, stackName, stacks, stackId, smart, select, say, settle, indexOfId, editing, onTag, onManageTags,
      renameTag: tagRename.renameTag, current: focusAsk?.id, list: listRef,
    },
  })
  useEffect(() => setSelectionProvider(() => host.claudeSelection()), [host])
  const input = cardInput({ items, indexOfId, cache, host, select, scrollEl, focusAsk, focusCard, markFocused })

  const totalSize = virtualizer.getTotalSize()
  // The gap between columns is the theme's to choose (`--grid-gap`).
  const gap = `var(--grid-gap, ${GRID_GAP}px)`
  const laneWidth = `calc((100% - ${lanes - 1} * ${gap}) / ${lanes})`
  return (
    <>
      {tagRename.ask && (
        <TagActionDialog ask={{ kind: 'rename', row: { tag: tagRename.ask.tag, count: 0 } }} tags={[]}
          onDone={tagRename.done} onCancel={tagRename.cancel} />
      )}
      <div ref={listRef} className="stream" style={{ position: 'relative', height: totalSize }}>
        {virtualItems.map((v) => {
          const item = items[v.index]
          if (!item) return null
          const sticky = !grid && item.type === 'head' && v.index === stickyIndex.current
          // A head keeps the day group's gap under it, so its first card starts below it.
          const gapBelow = grid ? 0 : item.type === 'head' ? NOTE_GAP : item.last ? GROUP_END_GAP : NOTE_GAP
          const style = grid
            ? { position: 'absolute', top: 0, left: `calc(${v.lane} * (${laneWidth} + ${gap}))`, width: laneWidth, transform: `translateY(${v.start}px)` }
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
              key={v.key} data-index={v.index} data-reorder-id={id} {...rowTurns(item.place)} ref={virtualizer.measureElement}
              className={sort === 'manual' && reorderable ? 'stream-item has-handle' : 'stream-item'}
              style={withheld ? { ...style, minHeight: v.size } : style}
              onKeyDown={(e) => input.onKey(e, item)} onClick={(e) => input.onClick(e, item)}
              onMouseDown={input.onMouseDown} onFocus={(e) => input.onFocus(e, item)}
            >
              {sort === 'manual' && reorderable && (
                <ReorderHandle noteId={id} disabled={editing !== null} scrollEl={scrollEl} onDrop={reorder} onStep={step} />
              )}
              <Card
                preferences={preferences} row={item.row} dated={item.dated} entry={hydrated} now={now}
                expanded={expanded.has(id)} onToggle={toggleExpanded}
                editing={editing?.id === id} editPoint={editing?.id === id ? editing.point : null}
                selected={selected.has(id)} vaultUnlocked={vaultUnlocked} revealed={peek.revealed(id)} host={host}
              />
            </div>
          )
        })}
      </div>
    </>
  )
}
