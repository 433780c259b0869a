// The question before leaving an import the user has changed.
import { useEffect, useRef } from 'react'
import { createPortal } from 'react-dom'
import { countLabel } from '../ui/counts.js'
import { overlayHost } from '../ui/host.js'

export function LeaveImportDialog({ edits, onStay, onLeave }) {
  const stay = useRef(null)
  useEffect(() => { stay.current?.focus() }, [])
  const onKeyDown = (event) => {
    event.stopPropagation()
    if (event.key === 'Escape') {
      event.preventDefault()
      onStay()
    }
  }
  return createPortal(
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events
    <div className="scrim" onMouseDown={(event) => { if (event.target === event.currentTarget) onStay() }}>
      <div className="dialog" role="alertdialog" aria-modal="true" aria-labelledby="import-leave-title"
        aria-describedby="import-leave-body" style={{ width: 420 }} onKeyDown={onKeyDown}>
        <h2 id="import-leave-title">Leave without importing?</h2>
        <div className="body">
          <p id="import-leave-body" style={{ margin: 0, fontSize: 13.5 }}>
            {`Your ${countLabel(edits, 'change', 'changes')} to this preview ${edits === 1 ? 'goes' : 'go'} away. Nothing has been imported.`}
          </p>
        </div>
        <div className="actions">
          <button ref={stay} type="button" className="btn" onClick={onStay}>Keep going</button>
          <button type="button" className="btn btn-primary" onClick={onLeave}>Leave</button>
        </div>
      </div>
    </div>,
    overlayHost(),
  )
}
