// The filter bar over the stream: filter chips, the tag being filtered by,
// the sort menu, the stream/grid switch and the Select toggle.
import { CheckSquare, ChevronDown, LayoutGrid, Rows3, X } from 'lucide-react'
import { useRef, useState } from 'react'
import { AnchoredPopover, moveMenuFocus, placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { TagDot } from '../ui/marks.jsx'
import { sortChoices, sortLabel, streamFilters } from './stream_texts.js'

function SortMenu({ open, sort, allowManual, onClose, onPick }) {
  const firstFocus = (el) => { if (el && el.getAttribute('aria-checked') === 'true') el.focus() }
  return (
    <AnchoredPopover open={open} close={onClose} label="Sort" width={180} onKeyDown={(e, el) => moveMenuFocus(e, el)}>
      {sortChoices(allowManual).map(([value, label]) => (
        <button
          key={value} type="button" role="menuitemradio" className="chip menu-chip"
          aria-checked={value === sort} ref={value === sort ? firstFocus : undefined}
          onClick={() => onPick(value)}
        >{label}</button>
      ))}
    </AnchoredPopover>
  )
}

export function StreamFilters({ filters, view, selecting, allowManual, tagColor, onFilter, onClearTag, onSort, onView, onSelect }) {
  const sortButton = useRef(null)
  const [menu, setMenu] = useState(null)
  const closeMenu = (refocus) => {
    setMenu(null)
    if (refocus) sortButton.current?.focus()
  }
  return (
    <div className="filters">
      <div className="chips" role="group" aria-label="Filter">
        {streamFilters.map(([value, label]) => (
          <button
            key={value} type="button" className={`chip${filters.filter === value ? ' is-on' : ''}`}
            aria-pressed={filters.filter === value}
            onClick={() => { if (filters.filter !== value) onFilter(value) }}
          >{label}</button>
        ))}
        {filters.tag && (
          <span className="chip is-on">
            <TagDot color={tagColor} />#{filters.tag}
            <button type="button" className="chip-clear" aria-label={`Clear #${filters.tag}`} title={`Clear #${filters.tag}`} onClick={onClearTag}>
              <X className="icon icon-xs" aria-hidden="true" />
            </button>
          </span>
        )}
      </div>
      <div className="filters-right">
        <button
          ref={sortButton} type="button" className="chip" aria-haspopup="menu" aria-expanded={menu !== null}
          aria-label={`Sort: ${sortLabel(filters.sort)}`}
          onClick={(e) => setMenu(menu ? null : placeUnderAnchor(e.currentTarget, 180))}
        >{sortLabel(filters.sort)}<ChevronDown className="icon icon-xs" aria-hidden="true" /></button>
        <SortMenu
          open={menu} sort={filters.sort} allowManual={allowManual} onClose={closeMenu}
          onPick={(value) => { closeMenu(true); if (value !== filters.sort) onSort(value) }}
        />
        <div className="segmented" role="group" aria-label="View">
          <button type="button" aria-label="Stream view" title="Stream view" aria-pressed={view !== 'grid'} onClick={() => { if (view === 'grid') onView('stream') }}>
            <Rows3 className="icon icon-sm" aria-hidden="true" />
          </button>
          <button type="button" aria-label="Grid view" title="Grid view" aria-pressed={view === 'grid'} onClick={() => { if (view !== 'grid') onView('grid') }}>
            <LayoutGrid className="icon icon-sm" aria-hidden="true" />
          </button>
        </div>
        <button type="button" className={`chip${selecting ? ' is-on' : ''}`} aria-pressed={selecting} onClick={onSelect}>
          <CheckSquare className="icon icon-sm" aria-hidden="true" />Select
        </button>
      </div>
    </div>
  )
}
