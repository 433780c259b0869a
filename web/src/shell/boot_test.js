// The window-level listeners: flushing before hiding, reload keys and the
// editor's native menu.
import { Editor } from '@tiptap/core'
import { TextSelection } from '@tiptap/pm/state'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from '../editor/extensions.js'
import { registerEditor } from '../editor/focus_tracker.js'
import { installFakeShell } from '../test/fake_shell.js'
import { applyEditorMenuAction, editorMenuState, isReloadKey, registerFlusher, startFlushListener } from './boot.js'

describe('flush on request', () => {
  let fake
  afterEach(() => { fake?.remove(); vi.useRealTimers() })

  it('answers about 2 s after a flusher that never settles, and runs the others', async () => {
    vi.useFakeTimers()
    fake = installFakeShell({ label: 'main' })
    const saved = vi.fn()
    const removeHung = registerFlusher(() => new Promise(() => {}))
    const removeSaver = registerFlusher(saved)
    const removeFailing = registerFlusher(() => { throw new Error('x') })
    await startFlushListener()
    fake.emit('flush-request', { id: 7 })
    await vi.advanceTimersByTimeAsync(1999)
    expect(fake.callsOf('flush_done')).toHaveLength(0)
    expect(saved).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(fake.callsOf('flush_done').map((c) => c.args)).toEqual([{ id: 7 }])
    removeHung(); removeSaver(); removeFailing()
  })

  it('does not listen in the Pop window', async () => {
    fake = installFakeShell({ label: 'pop' })
    expect(await startFlushListener()).toBe(null)
    expect(fake.listenerCount('flush-request')).toBe(0)
  })
})

describe('reload keys', () => {
  it.each([
    [{ key: 'F5' }, true],
    [{ key: 'r', ctrlKey: true }, true],
    [{ key: 'R', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'r', metaKey: true }, true],
    [{ key: 'r', ctrlKey: true, altKey: true }, false],
    [{ key: 'r' }, false],
  ])('%j blocked: %s', (event, blocked) => expect(isReloadKey(event)).toBe(blocked))
})

describe('the editor menu', () => {
  let editor
  let unregister
  afterEach(() => { unregister?.(); editor?.destroy() })

  function focusedEditor(html, at) {
    const element = document.createElement('div')
    document.body.append(element)
    editor = new Editor({ element, extensions: sharedEditorExtensions(), content: html, parseOptions: editorParseOptions, injectCSS: false })
    unregister = registerEditor({ editor, label: 'test', report: () => {} })
    editor.commands.focus(at)
    editor.emit('focus', { editor, event: new FocusEvent('focus'), transaction: editor.state.tr })
    return { editor, reg: { editor, label: 'test', finish: undefined } }
  }

  it('sets and clears a numbered list style, and ignores a bullet style there', () => {
    focusedEditor('<ol class="list-roman"><li><p>a</p></li></ol>', 3)
    applyEditorMenuAction('list:list-dash')
    expect(editor.getHTML()).toContain('<ol class="list-roman">')
    applyEditorMenuAction('list:default')
    expect(editor.getHTML()).toContain('<ol>')
    applyEditorMenuAction('list:list-upper')
    expect(editor.getHTML()).toContain('<ol class="list-upper">')
  })

  it('describes a table cell and runs table actions only when they can run', () => {
    const { reg } = focusedEditor('<table><tr><td>a</td><td>b</td></tr></table>', 3)
    const state = editorMenuState(reg)
    expect(state).toMatchObject({ finish: false, lineNumbers: null, list: null })
    expect(state.table).toMatchObject({ canInsertRowAbove: true, headerRow: false, canMerge: false, canDeleteRow: false, canDeleteColumn: true })
    applyEditorMenuAction('table:delete-row')
    expect(editor.getHTML()).toContain('<td>')
    applyEditorMenuAction('table:header-row')
    expect(editor.getHTML()).toContain('<th>')
  })

  // A drag decides by where it ends: the selection's head, not its start.
  it.each([
    ['a drag from a paragraph into a cell', '<p>x</p><table><tr><td>ab</td><td>c</td></tr></table>', 1, 8, true],
    ['a drag from a cell past the table', '<table><tr><td>a</td><td>b</td></tr></table><p>yz</p>', 4, 16, false],
  ])('offers the table items by the selection’s head: %s', (_, html, anchor, head, offered) => {
    const { reg } = focusedEditor(html, 1)
    const { doc } = editor.state
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, anchor, head)))
    expect([editor.state.selection.anchor, editor.state.selection.head]).toEqual([anchor, head])
    const state = editorMenuState(reg)
    expect(state.table !== null).toBe(offered)
    if (offered) expect(state.table.canInsertRowAbove).toBe(true)
  })

  it('turns code line numbers over', () => {
    const { reg } = focusedEditor('<pre><code>x\ny</code></pre>', 2)
    expect(editorMenuState(reg).lineNumbers).toBe(false)
    applyEditorMenuAction('line-numbers')
    expect(editor.getHTML()).toBe('<pre class="code-numbered"><code>x\ny</code></pre>')
    expect(editor.view.dom.querySelectorAll('.code-line-number')).toHaveLength(2)
  })
})
