// Find and replace in an editor: the literal, case-blind query, the
// counter, replacing the current match and every match in one undo.
import { Editor } from '@tiptap/core'
import { undo } from '@tiptap/pm/history'
import { afterEach, describe, expect, it } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from '../editor/extensions.js'
import {
  counterText, escapeLiteral, FindExtension, findCounter, findMatches, replaceCurrent, replaceEvery, searchFor,
  seedFromSelection,
} from './find.js'

let editor
afterEach(() => { editor?.destroy(); editor = null })

function load(html) {
  editor = new Editor({
    extensions: [...sharedEditorExtensions(), FindExtension],
    content: html,
    parseOptions: editorParseOptions,
    injectCSS: false,
  })
  return editor
}

const texts = () => findMatches(editor).map((m) => editor.state.doc.textBetween(m.from, m.to))

describe('find', () => {
  it('matches the text literally and without regard to case', () => {
    load('<p>a.b axb A.B</p><p>Note note NOTE</p>')
    searchFor(editor, 'a.b')
    expect(texts()).toEqual(['a.b', 'A.B'])
    searchFor(editor, 'note')
    expect(texts()).toEqual(['Note', 'note', 'NOTE'])
    expect(escapeLiteral('(x)|[y]$')).toBe('\\(x\\)\\|\\[y\\]\\$')
  })

  it('counts matches and tells which one is selected', () => {
    load('<p>cat cat cat</p>')
    expect(counterText(findCounter(editor))).toBe('')
    searchFor(editor, 'cat')
    expect(counterText(findCounter(editor))).toBe('1 of 3')
    searchFor(editor, 'dog')
    expect(counterText(findCounter(editor))).toBe('No matches')
    expect(counterText({ searching: true, total: 1, current: 0 })).toBe('1 match')
    expect(counterText({ searching: true, total: 4, current: 0 })).toBe('4 matches')
  })

  it('selects the next match first when the selection is elsewhere, then replaces it', () => {
    load('<p>one two one</p>')
    searchFor(editor, 'one')
    editor.commands.setTextSelection(5)
    replaceCurrent(editor, 'ONE')
    expect(editor.getText()).toBe('one two one')
    expect(counterText(findCounter(editor))).toBe('2 of 2')
    replaceCurrent(editor, '$1')
    expect(editor.getText()).toBe('one two $1')
  })

  it('replaces every match in one step that one undo reverts, keeping bold', () => {
    load('<p><strong>old</strong> and old</p>')
    searchFor(editor, 'old')
    replaceEvery(editor, 'new')
    expect(editor.getHTML()).toBe('<p><strong>new</strong> and new</p>')
    undo(editor.state, editor.view.dispatch)
    expect(editor.getHTML()).toBe('<p><strong>old</strong> and old</p>')
  })

  it('seeds from a single-line selection only', () => {
    load('<p>first line</p><p>second</p>')
    editor.commands.setTextSelection({ from: 1, to: 6 })
    expect(seedFromSelection(editor)).toBe('first')
    editor.commands.setTextSelection({ from: 1, to: 15 })
    expect(seedFromSelection(editor)).toBeNull()
  })
})
