// Which note editor the formatting controls and the native right-click menu
// act on: the one that last had focus, kept while focus moves to a control
// marked "data-formatting" or leaves the page (a native menu, another
// program), cleared when focus lands elsewhere in the page.
import { useSyncExternalStore } from 'react'

const registrations = new Set()
const subscribers = new Set()
let current = null
let linkDialogOpener = null
let watching = false

function setCurrent(next) {
  if (next === current) return
  current = next
  for (const fn of [...subscribers]) fn()
}

function recheck() {
  if (!current) return
  if (current.editor.isDestroyed) { setCurrent(null); return }
  if (!document.hasFocus()) return
  const active = document.activeElement
  const inside = active && (current.editor.view.dom.contains(active) || active.closest?.('[data-formatting]'))
  if (!inside) setCurrent(null)
}

function watchFocus() {
  if (watching || typeof document === 'undefined') return
  watching = true
  document.addEventListener('focusin', recheck)
  // Just after focus leaves an element the active element is the body.
  document.addEventListener('focusout', () => setTimeout(recheck, 0))
}

/** Remembers an editor {editor, label, report, finish}; returns the unregistration. */
export function registerEditor(registration) {
  watchFocus()
  const { editor } = registration
  registrations.add(registration)
  const onFocus = () => setCurrent(registration)
  const onDestroy = () => unregister()
  editor.on('focus', onFocus)
  editor.on('destroy', onDestroy)
  function unregister() {
    registrations.delete(registration)
    editor.off('focus', onFocus)
    editor.off('destroy', onDestroy)
    if (current === registration) setCurrent(null)
  }
  if (!editor.isDestroyed && editor.isFocused) setCurrent(registration)
  return unregister
}

export function markEditorFocused(editor) {
  for (const r of registrations) {
    if (r.editor === editor && !editor.isDestroyed) setCurrent(r)
  }
}

export function currentEditor() {
  return current
}

function subscribe(fn) {
  subscribers.add(fn)
  return () => subscribers.delete(fn)
}

export function useCurrentEditor() {
  return useSyncExternalStore(subscribe, currentEditor, currentEditor)
}

export function setLinkDialogOpener(fn) {
  linkDialogOpener = fn
  return () => { if (linkDialogOpener === fn) linkDialogOpener = null }
}

/** Opens the toolbar's link dialog for this editor; tells whether it did. */
export function openLinkDialogFor(editor) {
  if (!linkDialogOpener || current?.editor !== editor) return false
  linkDialogOpener(current)
  return true
}
