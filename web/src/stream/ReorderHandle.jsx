// The grip beside a note in manual order: drag it onto another note, or
// Alt+Up / Alt+Down to move one place.
import { GripVertical } from 'lucide-react'
import { useRef, useState } from 'react'

const EDGE = 40
const STEP = 20

export function ReorderHandle({ noteId, disabled, scrollEl, onDrop, onStep }) {
  const track = useRef(null)
  const [dragging, setDragging] = useState(false)
  const down = (event) => {
    if (disabled || event.button !== 0 || !event.isPrimary) return
    event.preventDefault()
    event.stopPropagation()
    event.currentTarget.setPointerCapture?.(event.pointerId)
    track.current = { id: event.pointerId, x: event.clientX, y: event.clientY, drag: false }
  }
  const move = (event) => {
    const t = track.current
    if (!t || t.id !== event.pointerId) return
    if (!t.drag && Math.hypot(event.clientX - t.x, event.clientY - t.y) > 5) { t.drag = true; setDragging(true) }
    if (!t.drag || !scrollEl) return
    const box = scrollEl.getBoundingClientRect()
    if (event.clientY < box.top + EDGE) scrollEl.scrollTop -= STEP
    else if (event.clientY > box.bottom - EDGE) scrollEl.scrollTop += STEP
  }
  const end = (event, cancelled) => {
    const t = track.current
    if (!t || t.id !== event.pointerId) return
    track.current = null
    setDragging(false)
    if (cancelled || !t.drag) return
    const under = document.elementFromPoint(event.clientX, event.clientY)?.closest('[data-reorder-id]')
    if (!under) return
    const box = under.getBoundingClientRect()
    onDrop(noteId, under.getAttribute('data-reorder-id'), event.clientY >= box.top + box.height / 2)
  }
  return (
    <button
      type="button" className={`btn btn-quiet reorder-handle${dragging ? ' is-dragging' : ''}`}
      aria-label="Reorder note" title="Drag to reorder. Use Alt+Up or Alt+Down to move with the keyboard."
      aria-disabled={disabled || undefined}
      onClick={(e) => e.stopPropagation()}
      onPointerDown={down} onPointerMove={move}
      onPointerUp={(e) => end(e, false)} onPointerCancel={(e) => end(e, true)}
      onKeyDown={(e) => {
        if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return
        e.preventDefault()
        e.stopPropagation()
        if (!disabled) onStep(noteId, e.key === 'ArrowUp' ? -1 : 1)
      }}
    >
      <GripVertical className="icon" style={{ width: 16, height: 16 }} aria-hidden="true" />
    </button>
  )
}

/**
 * Where note `id` goes when dropped on `target` (after it when `after`):
 * the id it is placed before (null: the end), or undefined for no move.
 * Pinned and unpinned notes are ordered apart.
 */
export function reorderBefore(rows, id, target, after) {
  if (id === target) return undefined
  const moving = rows.find((r) => r.id === id)
  if (!moving) return undefined
  const group = rows.filter((r) => r.pinned === moving.pinned)
  const at = group.findIndex((r) => r.id === target)
  if (at < 0) return undefined
  if (!after) return target
  const next = group[at + 1]
  if (next?.id === id) return group[at + 2]?.id ?? null
  return next?.id ?? null
}

/** The drop that moves note `id` one place up (-1) or down (+1) in its pin group, or null at an end. */
export function stepTarget(rows, id, direction) {
  const moving = rows.find((r) => r.id === id)
  if (!moving) return null
  const group = rows.filter((r) => r.pinned === moving.pinned)
  const at = group.findIndex((r) => r.id === id)
  const neighbour = group[at + direction]
  if (!neighbour) return null
  return { target: neighbour.id, after: direction > 0 }
}
