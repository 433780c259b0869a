// The small menu or panel that hangs under a button, drawn into the
// `.window` element. It flips above its anchor when it would not fit below,
// and stays above for the rest of that opening.
import { useLayoutEffect, useEffect, useRef } from 'react'
import { createPortal } from 'react-dom'

const GAP = 6
const MARGIN = 8

/** The placement of a popover of `width` under `anchor`, or null outside a `.window`. */
export function placeUnderAnchor(anchor, width) {
  const host = anchor?.closest?.('.window')
  if (!host) return null
  const h = host.getBoundingClientRect()
  const a = anchor.getBoundingClientRect()
  const left = Math.max(MARGIN, Math.min(a.left - h.left, h.width - width - 12))
  return { host, anchor, left, top: a.bottom - h.top + GAP }
}

/** The top of a popover: above or below the anchor, kept inside the host. */
export function fitVertically({ anchorTop, anchorBottom, height, hostHeight, wasAbove }) {
  const above = wasAbove || anchorBottom + GAP + height > hostHeight - MARGIN
  const top = above ? anchorTop - GAP - height : anchorBottom + GAP
  return { above, top: Math.max(MARGIN, Math.min(top, hostHeight - MARGIN - height)) }
}

/** Arrow, Home and End keys among a container's enabled menu items. */
export function moveMenuFocus(event, container) {
  const items = [...container.querySelectorAll('[role^="menuitem"]')]
    .filter((el) => el.getAttribute('aria-disabled') !== 'true')
  if (items.length === 0) return
  const at = items.indexOf(document.activeElement)
  let next = null
  if (event.key === 'ArrowDown') next = items[(at + 1) % items.length]
  else if (event.key === 'ArrowUp') next = items[at <= 0 ? items.length - 1 : at - 1]
  else if (event.key === 'Home') next = items[0]
  else if (event.key === 'End') next = items[items.length - 1]
  if (next) {
    event.preventDefault()
    next.focus()
  }
}

// A menu grows with its items, as wide as they need: only the window's edge
// stops it, so a long name is cut there rather than run past it. A menu with
// a width of its own keeps to that.
function menuMaxWidth(open, own) {
  if (own != null) return `${own}px`
  const room = open.host.clientWidth - open.left - MARGIN
  return room > 0 ? `${room}px` : undefined
}

export function AnchoredPopover({ open, close, label, role = 'menu', width, maxWidth, onKeyDown, children }) {
  const ref = useRef(null)
  const wentAbove = useRef(false)
  const placedFor = useRef(null) // the anchor of the opening being placed
  const latestClose = useRef(close)
  latestClose.current = close

  // An opening starts below its anchor; once it went above it stays there,
  // whatever its content does, until it closes or moves to another anchor.
  // Decided in the same effect that places it, so nothing can reset it
  // after it was set.
  useLayoutEffect(() => {
    const element = ref.current
    const anchor = open?.anchor ?? null
    if (placedFor.current !== anchor) {
      placedFor.current = anchor
      wentAbove.current = false
    }
    if (!open || !element || !open.anchor.isConnected) return
    const h = open.host.getBoundingClientRect()
    const a = open.anchor.getBoundingClientRect()
    const { above, top } = fitVertically({
      anchorTop: a.top - h.top,
      anchorBottom: a.bottom - h.top,
      height: element.offsetHeight,
      hostHeight: h.height,
      wasAbove: wentAbove.current,
    })
    wentAbove.current = above
    element.style.top = `${top}px`
  })

  useEffect(() => {
    if (!open) return undefined
    const onPress = (event) => {
      if (ref.current?.contains(event.target) || open.anchor.contains(event.target)) return
      latestClose.current(false)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [open])

  if (!open) return null
  const keyDown = (event) => {
    if (event.key === 'Escape') {
      event.preventDefault()
      event.stopPropagation()
      close(true)
      return
    }
    onKeyDown?.(event, ref.current)
  }
  const style = role === 'menu'
    ? { left: `${open.left}px`, top: `${open.top}px`, minWidth: '180px', maxWidth: menuMaxWidth(open, maxWidth) }
    : { left: `${open.left}px`, top: `${open.top}px`, width: width == null ? undefined : `${width}px` }
  return createPortal(
    <div
      ref={ref}
      className="popover"
      role={role}
      aria-label={label}
      style={style}
      onKeyDown={keyDown}
      onContextMenu={role === 'menu' ? (e) => e.preventDefault() : undefined}
    >
      {children}
    </div>,
    open.host,
  )
}
