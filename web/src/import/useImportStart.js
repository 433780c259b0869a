// When the import screen opens by itself: a report or kept answers at
// start-up, files named at launch or sent by a second launch, text files
// dropped on the window, and every `openImport` request. While a screen is
// open, files that arrive go to it instead.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useFileDrop } from '../capture/file_drop.jsx'
import { onOpenImport } from '../capture/quick_capture.js'
import { takeImportAnswers, takeImportReport, takeOpenFiles } from '../shell/commands.js'
import { listenEvent } from '../shell/events.js'

let addToOpen = null

/** The open screen takes arriving files through `add(paths)`; the remover clears the slot while it holds `add`. */
export function setImportAdder(add) {
  addToOpen = add
  return () => { if (addToOpen === add) addToOpen = null }
}

export function useImportStart() {
  const [start, setStart] = useState(null)
  const open = useRef(false)
  open.current = start !== null

  const request = useCallback((req) => {
    if (open.current) {
      if (req?.from === 'files' && req.paths?.length) addToOpen?.(req.paths)
      return
    }
    open.current = true
    setStart(req)
  }, [])

  useEffect(() => onOpenImport(request), [request])

  useEffect(() => {
    let stopped = false
    let unlisten = null
    const takeFiles = async () => {
      try {
        const paths = await takeOpenFiles()
        if (!stopped && paths?.length) request({ from: 'files', paths })
      } catch { /* nothing waits */ }
    }
    listenEvent('open-files', takeFiles).then((u) => { if (stopped) u().catch(() => {}); else unlisten = u }, () => {})
    ;(async () => {
      try {
        const report = await takeImportReport()
        if (stopped) return
        if (report) { request({ from: 'report', report }); return }
        const answers = await takeImportAnswers()
        if (stopped) return
        if (answers?.files?.length) { request({ from: 'answers', answers }); return }
      } catch { /* fall through to the files */ }
      if (!stopped) await takeFiles()
    })()
    return () => {
      stopped = true
      unlisten?.().catch(() => {})
    }
  }, [request])

  const onDrop = useCallback((paths) => request({ from: 'files', paths }), [request])
  const dragged = useFileDrop(start === null, onDrop)
  const close = useCallback(() => { open.current = false; setStart(null) }, [])
  return { start, dragged, close }
}
