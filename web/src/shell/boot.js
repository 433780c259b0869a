// The window-level listeners no screen owns: the flush before the main
// window hides, the answer to Claude's selection request, the editor's
// native right-click menu, and the blocking of reload keys.
import { currentEditor } from '../editor/focus_tracker.js'
import { bulletListStyles, orderedListStyles } from '../editor/list_styles.js'
import { headerRowOn } from '../editor/tables.js'
import { shellBridge } from './bridge.js'
import { claudeSelection, editorMenuState as sendEditorMenuState, flushDone } from './commands.js'
import { listenEvent } from './events.js'

const FLUSH_CAP_MS = 2000

const flushers = new Set()
let selectionProvider = null

/** Adds a saver the flush runs; returns its removal. */
export function registerFlusher(fn) {
  flushers.add(fn)
  return () => flushers.delete(fn)
}

/** Puts fn in the selection slot; the returned function clears it if it still holds fn. */
export function setSelectionProvider(fn) {
  selectionProvider = fn
  return () => { if (selectionProvider === fn) selectionProvider = null }
}

/** Runs every flusher at once, each capped at 2 s; failures are swallowed. */
export function runFlushers(cap = FLUSH_CAP_MS) {
  return Promise.all([...flushers].map((fn) => {
    let timer
    const run = Promise.resolve().then(fn).catch(() => {})
    const timeout = new Promise((resolve) => { timer = setTimeout(resolve, cap) })
    return Promise.race([run, timeout]).finally(() => clearTimeout(timer))
  }))
}

export async function startFlushListener() {
  if (shellBridge()?.label !== 'main') return null
  try {
    return await listenEvent('flush-request', async (payload) => {
      await runFlushers()
      flushDone({ id: payload?.id }).catch(() => {})
    })
  } catch {
    return null
  }
}

export async function startSelectionListener() {
  try {
    return await listenEvent('claude-selection-request', async (payload) => {
      let selection = null
      try {
        selection = (await selectionProvider?.()) || null
      } catch {
        selection = null
      }
      claudeSelection({ id: payload?.id, selection }).catch(() => {})
    })
  } catch {
    return null
  }
}

// The registered editor that has the keyboard focus now, or null.
function focusedRegistration() {
  const reg = currentEditor()
  if (!reg || reg.editor.isDestroyed) return null
  return reg.editor.view.dom.contains(document.activeElement) ? reg : null
}

/** What the native menu offers for the focused editor, or null. */
export function editorMenuState(reg) {
  if (!reg) return null
  const { editor } = reg
  const { $from, $head } = editor.state.selection
  let lineNumbers = null
  let list = null
  for (let d = $from.depth; d >= 0; d--) {
    const node = $from.node(d)
    if (node.type.name === 'codeBlock' && lineNumbers === null) lineNumbers = !!node.attrs.lineNumbers
    if (list === null && node.type.name === 'orderedList') list = 'number'
    if (list === null && node.type.name === 'bulletList') list = 'bullet'
  }
  // The table commands act where the selection's head is, so a drag that
  // ends in a cell offers them and one that leaves the table does not.
  let inTable = false
  for (let d = $head.depth; d >= 0 && !inTable; d--) inTable = $head.node(d).type.name === 'tableRow'
  const can = editor.can()
  const table = inTable ? {
    canInsertRowAbove: can.addRowBefore(),
    canInsertRowBelow: can.addRowAfter(),
    canInsertColumnLeft: can.addColumnBefore(),
    canInsertColumnRight: can.addColumnAfter(),
    headerRow: can.toggleHeaderRow() ? headerRowOn(editor.state) : null,
    canMerge: can.mergeCells(),
    canSplit: can.splitCell(),
    canDeleteRow: can.deleteRow(),
    canDeleteColumn: can.deleteColumn(),
  } : null
  return { finish: typeof reg.finish === 'function', lineNumbers, list, table }
}

const TABLE_ACTIONS = {
  'table:row-above': 'addRowBefore',
  'table:row-below': 'addRowAfter',
  'table:column-left': 'addColumnBefore',
  'table:column-right': 'addColumnAfter',
  'table:header-row': 'toggleHeaderRow',
  'table:merge': 'mergeCells',
  'table:split': 'splitCell',
  'table:delete-row': 'deleteRow',
  'table:delete-column': 'deleteColumn',
  'table:delete': 'deleteTable',
}

/** Applies one of the native menu's actions to the current editor. */
export function applyEditorMenuAction(action) {
  const reg = currentEditor()
  if (!reg || reg.editor.isDestroyed || typeof action !== 'string') return
  const { editor } = reg
  if (action === 'finish') { reg.finish?.(); return }
  if (action === 'line-numbers') {
    if (editor.isActive('codeBlock')) {
      const on = !!editor.getAttributes('codeBlock').lineNumbers
      editor.chain().focus().updateAttributes('codeBlock', { lineNumbers: !on }).run()
    }
    return
  }
  if (action.startsWith('list:')) {
    const wanted = action.slice(5)
    const kind = editor.isActive('orderedList') ? 'orderedList' : editor.isActive('bulletList') ? 'bulletList' : null
    if (!kind) return
    const styles = kind === 'orderedList' ? orderedListStyles : bulletListStyles
    const style = styles.find((s) => (s.value ?? 'default') === wanted)
    if (style) editor.chain().focus().updateAttributes(kind, { listStyle: style.value }).run()
    return
  }
  const command = TABLE_ACTIONS[action]
  if (command && editor.can()[command]()) editor.chain().focus()[command]().run()
}

export async function startEditorMenuListeners() {
  const started = await Promise.allSettled([
    listenEvent('editor-menu-request', (payload) => {
      const state = editorMenuState(focusedRegistration())
      sendEditorMenuState({ requestId: payload?.requestId, state }).catch(() => {})
    }),
    listenEvent('editor-menu-choice', (payload) => applyEditorMenuAction(payload?.action)),
  ])
  const unlisteners = started.filter((s) => s.status === 'fulfilled').map((s) => s.value)
  return async () => { await Promise.all(unlisteners.map((u) => u().catch(() => {}))) }
}

/** A link inside a note never takes the app's own web view anywhere. */
export function blockNoteLinkNavigation(doc = document) {
  const stop = (event) => {
    if (event.target?.closest?.('.ProseMirror a[href]')) event.preventDefault()
  }
  for (const type of ['click', 'auxclick']) doc.addEventListener(type, stop, true)
  return () => { for (const type of ['click', 'auxclick']) doc.removeEventListener(type, stop, true) }
}

/** Whether a key press would reload the page. */
export function isReloadKey(event) {
  if (event.key === 'F5') return true
  return (event.key === 'r' || event.key === 'R') && !!(event.ctrlKey || event.metaKey) && !event.altKey
}

export function blockReloadKeys(win = window) {
  const onKeyDown = (event) => { if (isReloadKey(event)) event.preventDefault() }
  win.addEventListener('keydown', onKeyDown)
  return () => win.removeEventListener('keydown', onKeyDown)
}
