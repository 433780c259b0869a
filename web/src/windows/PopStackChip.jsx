// The Pop window's stack chip: which stack the note pops into, and the menu
// that picks another one for this window.
import { ChevronDown } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'

const MENU_GAP = 6
const MENU_MARGIN = 8
const MENU_MIN = 80

export function PopStackChip({ stacks, shownName, checkedId, onPick }) {
  const [place, setPlace] = useState(null)
  const chip = useRef(null)
  const menu = useRef(null)
  const none = stacks.length === 0

  const close = (refocus) => {
    setPlace(null)
    if (refocus) chip.current?.focus()
  }
  const open = () => {
    if (none || !chip.current) return
    const r = chip.current.getBoundingClientRect()
    const top = r.bottom + MENU_GAP
    setPlace({ left: r.left, top, maxHeight: Math.max(MENU_MIN, window.innerHeight - top - MENU_MARGIN) })
  }

  useEffect(() => {
    if (!place) return undefined
    const items = [...(menu.current?.querySelectorAll('[role=menuitemradio]') ?? [])]
    ;(items.find((el) => el.getAttribute('aria-checked') === 'true') ?? items[0])?.focus()
    const onDown = (e) => {
      if (!menu.current?.contains(e.target) && !chip.current?.contains(e.target)) close(false)
    }
    document.addEventListener('mousedown', onDown, true)
    return () => document.removeEventListener('mousedown', onDown, true)
  }, [place])

  const onMenuKey = (e) => {
    const items = [...menu.current.querySelectorAll('[role=menuitemradio]')]
    const at = items.indexOf(document.activeElement)
    const go = (i) => { e.preventDefault(); items[(i + items.length) % items.length]?.focus() }
    if (e.key === 'ArrowDown') go(at + 1)
    else if (e.key === 'ArrowUp') go(at - 1)
    else if (e.key === 'Home') go(0)
    else if (e.key === 'End') go(items.length - 1)
    else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(true) }
    else if (e.key === 'Tab') close(false)
  }
  const onBlur = (e) => {
    const next = e.relatedTarget
    if (next && !menu.current?.contains(next) && !chip.current?.contains(next)) close(false)
  }

  const label = `${shownName ?? 'Pop a note'}. Choose a stack`
  return (
    <div className="pop-stack">
      {shownName && <span aria-hidden="true">into</span>}
      <button ref={chip} type="button" className="chip" aria-label={shownName ? `Pop into ${label}` : label}
        aria-haspopup="menu" aria-expanded={place != null} aria-controls={place ? 'popStackMenu' : undefined}
        aria-disabled={none || undefined} title={shownName ?? undefined}
        onClick={() => (place ? close(true) : open())}
        onKeyDown={(e) => { if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && !place) { e.preventDefault(); open() } }}>
        <span className="pop-stack-name">{shownName ?? 'Pop a note'}</span>
        <ChevronDown className="icon icon-xs" aria-hidden="true" />
      </button>
      {place && (
        // eslint-disable-next-line jsx-a11y/interactive-supports-focus
        <div ref={menu} id="popStackMenu" className="popover pop-stack-menu" role="menu" aria-label="Pop into"
          style={{ left: place.left, top: place.top, maxHeight: place.maxHeight }} onKeyDown={onMenuKey} onBlur={onBlur}>
          {stacks.map((s) => (
            <button key={s.id} type="button" className="chip" role="menuitemradio" tabIndex={-1} title={s.name}
              aria-checked={s.id === checkedId} onClick={() => { close(false); onPick(s.id) }}>{s.name}</button>
          ))}
        </div>
      )}
    </div>
  )
}
