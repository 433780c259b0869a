// A live miniature of the main window in one theme, drawn inside its own
// shadow root so that the page's styles and the preview's stay apart. The
// root adopts the shared preview sheets; with `draw` off it keeps its frame
// and draws nothing. The miniature is only a picture: hidden from assistive
// technology and out of reach of focus and the pointer.
import { useLayoutEffect, useRef, useState } from 'react'
import { createPortal } from 'react-dom'
import { MiniWindow } from './MiniWindow.jsx'
import { previewSheets } from './preview_sheets.js'

export function ThemePreview({ theme, mode, installedCss = '', draw = true }) {
  const host = useRef(null)
  const [root, setRoot] = useState(null)
  useLayoutEffect(() => {
    const element = host.current
    setRoot(element.shadowRoot ?? element.attachShadow({ mode: 'open' }))
  }, [])
  useLayoutEffect(() => {
    if (root) root.adoptedStyleSheets = previewSheets(installedCss)
  }, [root, installedCss])
  return (
    <div ref={host} className="tile-preview">
      {root && draw && createPortal(
        <div className="tile-root" data-theme={theme} data-mode={mode} aria-hidden="true" inert><MiniWindow /></div>,
        root,
      )}
    </div>
  )
}
