// Text files dragged over the window: the drag state, the drop (offered to
// the capture box first, else handed on), and the overlay that says what a
// drop would do.
import { Import } from 'lucide-react'
import { useEffect, useState } from 'react'
import { createPortal } from 'react-dom'
import { countLabel } from '../ui/counts.js'
import { isTextFileName, offerDropToCapture } from './quick_capture.js'

export const DRAG_EVENT = 'quillory:drag-drop'

export function splitDragged(paths) {
  const texts = paths.filter(isTextFileName)
  return { texts, others: paths.length - texts.length }
}

/** The drag state while enabled; a drop of text files not taken by the capture box goes to `onDrop`. */
export function useFileDrop(enabled, onDrop) {
  const [dragged, setDragged] = useState(null)
  useEffect(() => {
    if (!enabled) { setDragged(null); return undefined }
    const handle = (event) => {
      const { type, paths = [], position = null } = event.detail ?? {}
      if (type === 'enter') setDragged(splitDragged(paths))
      else if (type === 'leave') setDragged(null)
      else if (type === 'drop') {
        setDragged(null)
        const { texts } = splitDragged(paths)
        if (texts.length > 0 && !offerDropToCapture(paths, position)) onDrop(texts)
      }
    }
    window.addEventListener(DRAG_EVENT, handle)
    return () => {
      window.removeEventListener(DRAG_EVENT, handle)
      setDragged(null)
    }
  }, [enabled, onDrop])
  return enabled ? dragged : null
}

export function DropZone({ dragged }) {
  const stage = typeof document === 'undefined' ? null : document.getElementById('stage')
  if (!dragged || !stage) return null
  const { texts, others } = dragged
  const total = texts.length + others
  let heading
  let lines
  if (texts.length > 0) {
    heading = `Drop to import ${countLabel(texts.length, 'text file', 'text files')}`
    lines = ['Drop one file on the capture box for quick notes, or elsewhere to preview the full import. Nothing is written yet.']
    if (others > 0) {
      lines.push(`${others} of the ${total} files ${others === 1 ? 'isn’t' : 'aren’t'} a .txt, so ${others === 1 ? 'it’s' : 'they’re'} left out.`)
    }
  } else {
    heading = `${others === 1 ? 'That file isn’t' : 'None of those files is'} a .txt`
    lines = ['Quillory imports plain text files. Nothing happens if you let go.']
  }
  return createPortal(
    <div className="dropzone">
      <Import className="icon" aria-hidden="true" />
      <h2>{heading}</h2>
      {lines.map((line) => <p key={line}>{line}</p>)}
    </div>,
    stage,
  )
}
