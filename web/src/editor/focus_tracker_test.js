// The formatting controls act on the editor that last had focus, while focus
// sits in a control marked data-formatting; focus elsewhere clears it.
import { Editor } from '@tiptap/core'
import { afterEach, describe, expect, it } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from './extensions.js'
import { currentEditor, markEditorFocused, registerEditor } from './focus_tracker.js'

let editor
let unregister
afterEach(() => { unregister?.(); editor?.destroy(); document.body.replaceChildren() })

describe('editor focus tracker', () => {
  it('keeps the editor for formatting controls and clears it for a search field', async () => {
    const element = document.createElement('div')
    const tool = document.createElement('button')
    tool.setAttribute('data-formatting', '')
    const search = document.createElement('input')
    document.body.append(element, tool, search)
    editor = new Editor({ element, extensions: sharedEditorExtensions(), content: '<p>a</p>', parseOptions: editorParseOptions, injectCSS: false })
    unregister = registerEditor({ editor, label: 'Formatting the capture box', report: () => {} })
    markEditorFocused(editor)
    expect(currentEditor()?.editor).toBe(editor)
    tool.focus()
    expect(currentEditor()?.editor).toBe(editor)
    search.focus()
    expect(currentEditor()).toBe(null)
    markEditorFocused(editor)
    editor.destroy()
    expect(currentEditor()).toBe(null)
  })
})
