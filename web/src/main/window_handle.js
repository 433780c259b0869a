// The shell window as the page sees it (minimise, maximise, close, resize
// notices, background colour), the help and quit keys and the hand-over of
// notes another part of the program asks the main window to open.
import { useEffect, useRef } from 'react'
import { shellBridge, shellPresent } from '../shell/bridge.js'
import {
  appQuit, takeOpenNote, windowClose, windowIsMaximized, windowMinimize, windowSetBackgroundColor, windowToggleMaximize,
} from '../shell/commands.js'
import { listenEvent } from '../shell/events.js'

const windowCall = (command) => command({ label: shellBridge()?.label ?? 'main' })

/** The current window's controls, or null without the shell. */
export async function windowControls() {
  if (!shellPresent()) return null
  return {
    minimize: () => windowCall(windowMinimize),
    toggleMaximize: () => windowCall(windowToggleMaximize),
    close: () => windowCall(windowClose),
    isMaximized: () => windowCall(windowIsMaximized),
    onResized: (callback) => listenEvent('window-resized', () => callback()),
  }
}

/** Sets the shell window's background to the theme's ground colour. */
export function setWindowGround(color) {
  if (!shellPresent()) return
  windowSetBackgroundColor({ label: shellBridge().label, value: color })
    .catch((error) => console.warn('the window background was not set', error))
}

const TEXT_INPUTS_EXCLUDED = new Set(['checkbox', 'radio'])
const OPEN_LAYER = '[role=dialog], [role=alertdialog], [role=menu], .popover'

function inTextField(target) {
  if (!(target instanceof Element)) return false
  if (target.closest('textarea, select, [contenteditable=""], [contenteditable=true]')) return true
  return target.tagName === 'INPUT' && !TEXT_INPUTS_EXCLUDED.has(target.type)
}

/**
 * Whether a key press asks for help: "?" outside text, or F1 anywhere (it
 * types nothing, and the window opens with the focus in the capture box, so
 * F1 is the key back to Settings whatever a theme did to the window), each
 * plain and outside open layers.
 */
export function isHelpKey(event, doc = document) {
  const keyOk = event.key === '?' || (event.key === 'F1' && !event.shiftKey)
  if (!keyOk || event.ctrlKey || event.altKey || event.metaKey || event.repeat || event.isComposing || event.defaultPrevented) return false
  if (event.key === '?' && inTextField(event.target)) return false
  return doc.querySelector(OPEN_LAYER) === null
}

/** Opens help (`onHelp`) on the help key while `enabled`. */
export function useHelpKey(onHelp, enabled = true) {
  const latest = useRef(onHelp)
  latest.current = onHelp
  useEffect(() => {
    if (!enabled) return undefined
    const onKey = (event) => {
      if (!isHelpKey(event)) return
      event.preventDefault()
      latest.current()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [enabled])
}

/** Whether a key press asks to quit: Ctrl+Q alone, anywhere in the window, typing or not. */
export function isQuitKey(event) {
  return (event.key === 'q' || event.key === 'Q') && event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey &&
    !event.repeat && !event.isComposing && !event.defaultPrevented
}

/**
 * Quits on Ctrl+Q. A desktop without a tray shows no tray menu, so the main
 * window needs a Quit of its own.
 */
export function useQuitKey() {
  useEffect(() => {
    if (!shellPresent()) return undefined
    const onKey = (event) => {
      if (!isQuitKey(event)) return
      event.preventDefault()
      appQuit().catch((error) => console.warn('quitting was refused', error))
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [])
}

/**
 * Hands each note waiting to be opened to `handler`: takes once as soon as
 * the "open-note" listener is in place (or was refused), and again on every
 * event, so a request that came before the page listened is not lost.
 */
export function useOpenNoteRequests(handler, enabled = true) {
  const latest = useRef(handler)
  latest.current = handler
  useEffect(() => {
    if (!enabled || !shellPresent()) return undefined
    let live = true
    let unlisten = null
    const take = () => {
      takeOpenNote().then((note) => {
        if (live && note) latest.current(note)
      }, () => {})
    }
    listenEvent('open-note', take).then((u) => { if (live) unlisten = u; else u().catch(() => {}) }, () => {})
      .finally(() => { if (live) take() })
    return () => {
      live = false
      unlisten?.().catch(() => {})
    }
  }, [enabled])
}
