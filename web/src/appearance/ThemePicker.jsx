// The theme picker: a filter over every theme the user can wear, and a grid
// of tiles, each a live miniature of the main window in its theme. One tile
// is the tab stop; arrows move between tiles, typing goes to the filter.
// Only tiles near the view draw their miniature, and the chosen one, which
// Export theme… renders into the package's preview picture however far the
// panel has scrolled from it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { installedSheetText } from '../shell/appearance.js'
import { filterTiles, themeCountText, themeSets } from './theme_list.js'
import { ThemeTile } from './ThemeTile.jsx'

// Tiles this far above or below the view still draw.
const DRAW_MARGIN_PX = 600

// The nearest ancestor that scrolls, or null for the viewport.
function scroller(element) {
  for (let at = element?.parentElement; at; at = at.parentElement) {
    if (/(auto|scroll)/.test(getComputedStyle(at).overflowY)) return at
  }
  return null
}

const sameSet = (a, b) => a.size === b.size && [...a].every((x) => b.has(x))

/**
 * The ids of the tiles near the view, or null when every tile draws. The
 * tiles in view are worked out before the first paint, so that the page's
 * first frame shows them drawn and draws no more than it shows; an observer
 * then adds those near the view and follows scrolling.
 */
function useTilesNearView(box, idsKey) {
  const watch = typeof IntersectionObserver === 'function'
  const [near, setNear] = useState(() => new Set())
  useLayoutEffect(() => {
    if (!watch || !box.current) return
    const root = scroller(box.current)
    const view = root ? root.getBoundingClientRect() : { top: 0, bottom: window.innerHeight }
    const next = new Set()
    for (const tile of box.current.querySelectorAll('[data-pick]')) {
      const r = tile.getBoundingClientRect()
      if (r.bottom >= view.top && r.top <= view.bottom) next.add(tile.dataset.pick)
    }
    setNear((before) => (sameSet(before, next) ? before : next))
  }, [watch, box, idsKey]) // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!watch || !box.current) return undefined
    const observer = new IntersectionObserver((entries) => {
      setNear((before) => {
        const next = new Set(before)
        for (const entry of entries) {
          if (entry.isIntersecting) next.add(entry.target.dataset.pick)
          else next.delete(entry.target.dataset.pick)
        }
        return sameSet(before, next) ? before : next
      })
    }, { root: scroller(box.current), rootMargin: `${DRAW_MARGIN_PX}px 0px` })
    for (const tile of box.current.querySelectorAll('[data-pick]')) observer.observe(tile)
    return () => observer.disconnect()
  }, [watch, box, idsKey])
  return watch ? near : null
}

export function ThemePicker({ theme, mode, installed, onPick }) {
  const [filter, setFilter] = useState('')
  const field = useRef(null)
  const body = useRef(null)
  const scrolled = useRef(false)

  const sets = useMemo(() => themeSets(installed), [installed])
  const shownSets = sets.map((set) => ({ ...set, shown: filterTiles(set.tiles, filter) }))
  const shown = shownSets.flatMap((set) => set.shown)
  const total = sets.reduce((n, set) => n + set.tiles.length, 0)
  const idsKey = shown.map((t) => t.id).join(' ')
  const near = useTilesNearView(body, idsKey)
  const installedCss = useMemo(
    () => (installed?.themes ?? []).map((t) => installedSheetText(typeof t.css === 'string' ? t.css : '')).join('\n'),
    [installed],
  )
  const tabStop = shown.some((t) => t.id === theme) ? theme : shown[0]?.id
  const filtering = filter.trim() !== ''

  useEffect(() => {
    if (scrolled.current || theme == null) return
    scrolled.current = true
    const chosen = [...body.current.querySelectorAll('[data-pick]')].find((el) => el.dataset.pick === theme)
    chosen?.scrollIntoView?.({ block: 'nearest' })
  }, [theme])

  const clear = () => {
    setFilter('')
    field.current?.focus()
  }
  const onFieldKey = (event) => {
    if (event.key !== 'Escape' || filter === '') return
    event.preventDefault()
    event.stopPropagation()
    setFilter('')
  }
  const onTileKey = (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return
    const tiles = [...body.current.querySelectorAll('[data-pick]')]
    const at = tiles.indexOf(document.activeElement)
    if (at < 0) return
    const n = tiles.length
    const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: n - 1 }[event.key]
    if (to !== undefined) {
      event.preventDefault()
      tiles[(to + n) % n].focus()
    } else if ([...event.key].length === 1 && event.key !== ' ') {
      event.preventDefault()
      setFilter((text) => text + event.key)
      field.current?.focus()
    }
  }

  return (
    <div className="picker">
      <div className="picker-head">
        <input ref={field} className="field" type="text" aria-label="Filter themes" placeholder="Filter themes"
          autoComplete="off" spellCheck={false} value={filter}
          onChange={(e) => setFilter(e.target.value)} onKeyDown={onFieldKey} />
        <span className="picker-count">{themeCountText(shown.length, total)}</span>
        {filter !== '' && <button type="button" className="btn" onClick={clear}>Clear</button>}
      </div>
      <div ref={body} role="radiogroup" aria-label="Theme" onKeyDown={onTileKey}>
        {shownSets.map((set) => {
          const empty = set.shown.length === 0
          if (empty && !(set.key === 'installed' && !filtering)) return null
          return (
            <div key={set.key} className="picker-set">
              <h3 className="picker-set-name">{set.label}{!empty && <span className="sub">{set.shown.length}</span>}</h3>
              {empty
                ? <p className="picker-empty">Nothing here yet. Put a theme folder in your themes folder, then Reload themes.</p>
                : (
                  <div className="tiles">
                    {set.shown.map((tile) => (
                      <ThemeTile key={tile.id} tile={tile} mode={mode} installedCss={installedCss}
                        chosen={tile.id === theme} draw={near === null || near.has(tile.id) || tile.id === theme}
                        tabStop={tile.id === tabStop} onPick={onPick} />
                    ))}
                  </div>
                )}
            </div>
          )
        })}
        {shown.length === 0 && <p className="picker-empty">No theme is called that.</p>}
      </div>
    </div>
  )
}
