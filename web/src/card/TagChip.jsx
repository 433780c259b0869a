// A tag on a card: a link that filters the stream by it (when its name is
// showable), and a context menu to show, colour, rename, remove or manage it.
import { Check } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'
import { PAPER_COLORS } from '../capture/paper.js'
import { AnchoredPopover, moveMenuFocus, placeUnderAnchor } from '../ui/AnchoredPopover.jsx'
import { TagDot } from '../ui/marks.jsx'

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/

/** Whether a tag name may be a link: 1 to 64 characters trimmed, no control characters. */
export function showableTagName(name) {
  const trimmed = String(name).trim()
  const length = [...trimmed].length
  return length >= 1 && length <= 64 && !CONTROL.test(name)
}

const capitalised = (c) => c[0].toUpperCase() + c.slice(1)
const MENU_WIDTH = 220

export function TagChip({ noteId, tag, host }) {
  const [menu, setMenu] = useState(null)
  const ref = useRef(null)
  const showable = showableTagName(tag.name)
  const openMenu = (event) => {
    event.preventDefault()
    const place = placeUnderAnchor(ref.current, MENU_WIDTH)
    if (place) setMenu(place)
  }
  const onKeyDown = (event) => {
    if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) openMenu(event)
  }
  const close = (refocus) => {
    setMenu(null)
    if (refocus && ref.current?.isConnected) ref.current.focus()
  }
  const inner = (
    <>
      <TagDot color={tag.color} />
      <span className="tag-text">{tag.name}</span>
    </>
  )
  return (
    <>
      {showable ? (
        <button ref={ref} type="button" className="tag" aria-label={`#${tag.name}`} title={`Show notes with #${tag.name}`}
          onClick={() => host.showTag(tag.name)} onContextMenu={openMenu} onKeyDown={onKeyDown}>{inner}</button>
      ) : (
        // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex
        <span ref={ref} className="tag" tabIndex={0} title={`#${tag.name}`} onContextMenu={openMenu} onKeyDown={onKeyDown}>{inner}</span>
      )}
      {menu && <TagMenu place={menu} close={close} noteId={noteId} tag={tag} showable={showable} host={host} />}
    </>
  )
}

function TagMenu({ place, close, noteId, tag, showable, host }) {
  const [colours, setColours] = useState(false)
  const box = useRef(null)
  useEffect(() => {
    const items = [...(box.current?.querySelectorAll('[role^=menuitem]') ?? [])]
    const first = colours ? items.find((el) => el.getAttribute('aria-checked') === 'true') : items[0]
    first?.focus()
  }, [colours])
  // The menu is no wider than it was placed for: a long tag name is cut, and its item names it whole in its title.
  const item = (label, onClick, extra = null, titled = false) => (
    <button type="button" className="chip" role="menuitem" tabIndex={-1} title={titled ? label : undefined} onClick={onClick}>
      <span className="menu-text">{label}</span>{extra}
    </button>
  )
  return (
    <AnchoredPopover open={place} close={close} label={colours ? `Color of #${tag.name}` : `#${tag.name}`} role="menu"
      width={MENU_WIDTH} maxWidth={MENU_WIDTH} onKeyDown={(e, el) => moveMenuFocus(e, el)}>
      <div ref={box} className="menu-items">
        {!colours && (
          <>
            {showable && item(`Show notes with #${tag.name}`, () => { close(true); host.showTag(tag.name) }, null, true)}
            {item('Color…', () => setColours(true), <TagDot color={tag.color} style={{ marginLeft: 'auto' }} />)}
            {host.renameTag && item('Rename…', () => { close(true); host.renameTag(noteId, tag) })}
            {item('Remove from this note', () => { close(false); host.untag(noteId, tag.name) })}
            {host.manageTags && item('Manage tags…', () => { close(true); host.manageTags(tag.name) })}
          </>
        )}
        {colours && [null, ...PAPER_COLORS].map((c) => {
          const on = (tag.color ?? null) === c
          return (
            <button key={c ?? 'none'} type="button" className="chip" role="menuitemradio" tabIndex={-1} aria-checked={on}
              onClick={() => { close(true); if (!on) host.setTagColor(tag, c) }}>
              {c ? <span className="tag-dot" aria-hidden="true" style={{ '--tag-color': `var(--c-${c})` }} /> : null}
              {c ? capitalised(c) : 'No color'}
              {on && <Check className="icon icon-sm" aria-hidden="true" style={{ marginLeft: 'auto' }} />}
            </button>
          )
        })}
      </div>
    </AnchoredPopover>
  )
}
