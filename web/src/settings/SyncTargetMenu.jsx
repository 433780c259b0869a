// SyncTargetMenu: which drive a stack syncs to, when both are connected.
// OneDrive first; arrows move, Escape goes back to the switch, Tab moves on.
import { useEffect, useId, useRef } from 'react'
import { driveNames } from '../sync/sync_text.js'

const TARGETS = ['onedrive', 'drive']

export function SyncTargetMenu({ name, position, anchor, onPick, onClose }) {
  const box = useRef(null)
  const headingId = useId()
  const latest = useRef(onClose)
  latest.current = onClose

  useEffect(() => {
    box.current?.querySelector('[role=menuitem]')?.focus()
    const onPress = (event) => {
      if (box.current?.contains(event.target) || anchor?.contains(event.target)) return
      latest.current()
    }
    document.addEventListener('mousedown', onPress, true)
    return () => document.removeEventListener('mousedown', onPress, true)
  }, [anchor])

  const onKeyDown = (event) => {
    const items = [...box.current.querySelectorAll('[role=menuitem]')]
    const at = items.indexOf(document.activeElement)
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault()
      const step = event.key === 'ArrowDown' ? 1 : -1
      items[(at + step + items.length) % items.length].focus()
    } else if (event.key === 'Escape') {
      event.preventDefault()
      event.stopPropagation()
      onClose()
      anchor?.focus()
    } else if (event.key === 'Tab') {
      onClose()
    }
  }

  return (
    <div ref={box} className="popover sync-menu" role="menu" aria-labelledby={headingId}
      style={{ top: `${position.top}px`, left: `${position.left}px` }} onKeyDown={onKeyDown}>
      <span id={headingId} className="sync-menu-title">{`Sync ${name} to`}</span>
      {TARGETS.map((drive) => (
        <button key={drive} type="button" className="chip" role="menuitem" tabIndex={-1} onClick={() => onPick(drive)}>
          {driveNames[drive]}
        </button>
      ))}
    </div>
  )
}
