// The page-wide plumbing of quick capture: notes popped while the store is
// closed, the request that opens the import screen, the capture box's drop
// target slot, text file names and the quick-capture texts.
import { useCallback, useRef, useState } from 'react'
import { noteCreate } from '../shell/commands.js'

export const QUICK_LIMIT_BYTES = 1048576
export const SEALED_NOTICE = 'Sealed in the Vault. Search sees only its label while the Vault is locked.'
export const NEEDS_STORE = 'The Vault needs your notes open. Your text is still here.'
export const PUT_BACK_FAILED = 'Couldn’t put it back just now.'

export const quickTexts = Object.freeze({
  checking: 'Checking text…',
  found: (n) => `${n} notes found using the text import rules.`,
  vaultOn: 'Use the full import screen to put separate notes in the Vault.',
  countFailed: 'This text needs the full import screen, where you can choose what goes in the Vault. Your text is still here.',
  tooLarge: 'This file is too large for quick capture. Use the import screen instead.',
  notEmpty: 'Pop or clear this note before pasting a text file.',
  readFailed: 'Couldn’t read this text file. Try the import screen instead.',
  changed: 'The note changed. Your text is still here; paste it again to split it.',
  commitFailed: 'Couldn’t add these notes. Your text is still here. Use the import screen to review it.',
  noneAdded: 'No notes were added.',
})

export const isTextFileName = (name) => /\.txt$/i.test(String(name))

export function pendingNotesText(n) {
  const one = n === 1
  return `${one ? 'One note is' : `${n} notes are`} waiting in this window. ${one ? 'It goes' : 'They go'}`
    + ` in when your notes open again; closing Quillory loses ${one ? 'it' : 'them'}.`
}

export function pendingNotesLostText(n) {
  const one = n === 1
  return `${one ? 'One note you popped' : `${n} notes you popped`} while your notes were closed ${one ? 'is' : 'are'}`
    + ` still waiting in this window. Closing Quillory loses ${one ? 'it' : 'them'}.`
}

/** Notes popped while the store is closed, put into a stack when it opens. */
export function usePendingNotes() {
  const list = useRef([])
  const [count, setCount] = useState(0)
  const add = useCallback((note) => {
    list.current.push(note)
    setCount(list.current.length)
  }, [])
  const drain = useCallback(async (stackId) => {
    while (list.current.length > 0) {
      try {
        await noteCreate({ stackId, new: list.current[0] })
      } catch (error) {
        return `${PUT_BACK_FAILED} ${error.message}`
      }
      list.current.shift()
      setCount(list.current.length)
    }
    return null
  }, [])
  return { count, add, drain }
}

const importListeners = new Set()

/** Asks for the import screen: {from: 'picker'} by default, or {from: 'files', paths}, … */
export function openImport(request = { from: 'picker' }) {
  for (const listener of [...importListeners]) listener(request)
}

export function onOpenImport(listener) {
  importListeners.add(listener)
  return () => importListeners.delete(listener)
}

let dropTarget = null

/** Puts the capture box's drop target in the one slot; the remover empties it only while it holds this target. */
export function setCaptureDropTarget(target) {
  dropTarget = target
  return () => { if (dropTarget === target) dropTarget = null }
}

/** Whether a drop at `position` (device pixels, as the shell reports drops) lands inside `rect` (CSS pixels). */
export function dropLandsOn(rect, position, pixelRatio = 1) {
  if (!rect || !position) return false
  const ratio = pixelRatio > 0 ? pixelRatio : 1
  const x = position.x / ratio
  const y = position.y / ratio
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom
}

/** Whether the capture box took dropped paths at a position (device pixels). */
export function offerDropToCapture(paths, position) {
  if (!position || !dropTarget) return false
  return dropTarget(paths, position) === true
}
