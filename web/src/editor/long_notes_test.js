// Long notes: the editable element is marked while the note is long, and
// Ctrl+Home / Ctrl+End reach the very ends of it.
import { Editor } from '@tiptap/core'
import { afterEach, describe, expect, it } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from './extensions.js'
import { LONG_NOTE_BLOCKS, LONG_NOTE_SIZE } from './long_notes.js'

let editor
afterEach(() => { editor?.destroy(); editor = null; document.body.replaceChildren() })

function load(html) {
  const element = document.createElement('div')
  document.body.append(element)
  editor = new Editor({ element, extensions: sharedEditorExtensions(), content: html, parseOptions: editorParseOptions, injectCSS: false })
  return editor
}

const paragraphs = (count, length) => Array.from({ length: count }, (_, i) => `<p>${String(i).padEnd(length, 'x')}</p>`).join('')
const isLong = () => editor.view.dom.classList.contains('is-long')
const press = (key, init = {}) => editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }))
const LONG = paragraphs(LONG_NOTE_BLOCKS, Math.ceil(LONG_NOTE_SIZE / LONG_NOTE_BLOCKS))

describe('long notes', () => {
  it.each([
    ['many short blocks', paragraphs(LONG_NOTE_BLOCKS * 4, 10), false],
    ['a few long blocks', paragraphs(4, LONG_NOTE_SIZE), false],
    ['many long blocks', LONG, true],
  ])('%s: marked %s', (_, html, long) => {
    load(html)
    expect(isLong()).toBe(long)
  })

  it('drops the mark when the note gets short', () => {
    load(LONG)
    editor.commands.setContent('<p>short</p>')
    expect(isLong()).toBe(false)
  })

  it('moves to the very ends with Ctrl+Home and Ctrl+End, extending with Shift', () => {
    load(LONG)
    const end = editor.state.doc.content.size - 1
    editor.commands.setTextSelection(40)
    press('End', { ctrlKey: true })
    expect([editor.state.selection.anchor, editor.state.selection.head]).toEqual([end, end])
    press('Home', { ctrlKey: true, shiftKey: true })
    expect([editor.state.selection.anchor, editor.state.selection.head]).toEqual([end, 1])
    press('Home', { ctrlKey: true })
    press('End', { ctrlKey: true, shiftKey: true })
    expect([editor.state.selection.anchor, editor.state.selection.head]).toEqual([1, end])
  })

  it('leaves Ctrl+End to the browser in a short note', () => {
    load('<p>one</p><p>two</p>')
    editor.commands.setTextSelection(2)
    press('End', { ctrlKey: true })
    expect(editor.state.selection.head).toBe(2)
  })
})
