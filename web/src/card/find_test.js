// Find and replace in an editor: the literal, case-blind query, the
// counter, replacing the current match and every match in one undo.
import { Editor } from '@tiptap/core'
import { undo } from '@tiptap/pm/history'
import { Fragment } from '@tiptap/pm/model'
import { TextSelection } from '@tiptap/pm/state'
import { getMatchHighlights, SearchQuery } from 'prosemirror-search'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from '../editor/extensions.js'
import {
  counterText, escapeLiteral, FindExtension, findCounter, findMatches, LiteralFindQuery, replaceCurrent, replaceEvery,
  searchFor, seedFromSelection,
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

  it('gives a replacement only the marks the whole match wears', () => {
    const html = '<p><strong>ab</strong>c <strong>bc</strong> <em>b</em><strong><em>c</em></strong></p>'
    load(html)
    searchFor(editor, 'bc')
    editor.commands.setTextSelection(1)
    replaceCurrent(editor, 'X') // selects the first match
    replaceCurrent(editor, 'X')
    expect(editor.getHTML()).toBe('<p><strong>a</strong>X <strong>bc</strong> <em>b</em><strong><em>c</em></strong></p>')
    editor.destroy()
    load(html)
    searchFor(editor, 'bc')
    replaceEvery(editor, 'X')
    expect(editor.getHTML()).toBe('<p><strong>a</strong>X <strong>X</strong> <em>X</em></p>')
  })

  it('seeds from a single-line selection only', () => {
    load('<p>first line</p><p>second</p>')
    editor.commands.setTextSelection({ from: 1, to: 6 })
    expect(seedFromSelection(editor)).toBe('first')
    editor.commands.setTextSelection({ from: 1, to: 15 })
    expect(seedFromSelection(editor)).toBeNull()
  })
})

describe('find at scale', () => {
  // Notes of random lines: marks that end at a match or inside it, links, hard breaks, lists and headings.
  let seed = 11
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n }
  const words = ['a', 'aa', 'b', 'ab', 'A', 'aB', ' ', 'x.y', 'ñ']
  const inline = () => {
    let html = ''
    for (let k = random(8); k >= 0; k--) {
      const w = words[random(words.length)]
      const shape = random(6)
      html += shape === 0 ? `<strong>${w}</strong>` : shape === 1 ? `<a href="https://e.x">${w}</a>` : shape === 2 ? '<br>' : w
    }
    return html
  }
  const randomNote = () => {
    let html = ''
    for (let k = random(6); k >= 0; k--) {
      const shape = random(4)
      html += shape === 0 ? `<ul><li><p>${inline()}</p></li><li><p>${inline()}</p></li></ul>` : shape === 1 ? `<h2>${inline()}</h2>` : `<p>${inline()}</p>`
    }
    return html
  }
  // What the plug-in finds with a query of its own: one match at a time from the document's start.
  const reference = (text) => new SearchQuery({ search: escapeLiteral(text), caseSensitive: false, regexp: true })
  const scanned = (query, state) => {
    const out = []
    for (let pos = 0, m = query.findNext(state, pos); m; m = query.findNext(state, pos)) { out.push([m.from, m.to]); pos = m.to }
    return out
  }

  it('finds, steps and replaces all as a step per match would, selection included', () => {
    let matched = 0
    for (let round = 0; round < 80; round++) {
      load(randomNote())
      const { size } = editor.state.doc.content
      const a = random(size) + 1
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.near(editor.state.doc.resolve(Math.min(a, size)))))
      const text = ['a', 'aa', 'ab', 'A b', 'x.y', 'b'][random(6)]
      const replacement = ['', 'Z', 'aa'][random(3)]
      const query = new LiteralFindQuery(text, replacement)
      const plain = reference(text)
      const { state } = editor
      expect(scanned(query, state)).toEqual(scanned(plain, state))
      matched += scanned(plain, state).length
      for (let from = 0; from <= size; from++) {
        const m = query.findNext(state, from)
        const r = plain.findNext(state, from)
        expect(m && [m.from, m.to]).toEqual(r && [r.from, r.to])
      }
      // The old way: a step per match, from the last to the first.
      const stepwise = state.tr
      const found = scanned(plain, state)
      for (let i = found.length - 1; i >= 0; i--) {
        for (const r of query.getReplacements(state, { from: found[i][0], to: found[i][1] })) stepwise.replace(r.from, r.to, r.insert)
      }
      searchFor(editor, text)
      expect(findMatches(editor).map((m) => [m.from, m.to])).toEqual(found)
      const active = getMatchHighlights(editor.state).find().filter((d) => d.type.attrs.class === 'ProseMirror-active-search-match')
      const { from, to } = editor.state.selection
      expect(active.map((d) => [d.from, d.to])).toEqual(found.some(([f, t]) => f === from && t === to) ? [[from, to]] : [])
      editor.view.dispatch(state.tr.setSelection(state.selection))
      replaceEvery(editor, replacement)
      expect(editor.state.doc.toJSON()).toEqual(stepwise.doc.toJSON())
      expect([editor.state.selection.anchor, editor.state.selection.head])
        .toEqual([stepwise.selection.anchor, stepwise.selection.head])
    }
    expect(matched).toBeGreaterThan(50)
  })

  // Visits to a node's children, however they are read.
  const countVisits = () => {
    const forEach = vi.spyOn(Fragment.prototype, 'forEach')
    const child = vi.spyOn(Fragment.prototype, 'child')
    return {
      total: () => forEach.mock.contexts.reduce((n, f) => n + f.childCount, 0) + child.mock.calls.length,
      stop: () => { forEach.mockRestore(); child.mockRestore() },
    }
  }

  it('costs a keystroke with the bar open, and Replace all, in proportion to the note', () => {
    const lines = 2000
    load(Array.from({ length: lines }, (_, i) => `<p>old line ${i}</p>`).join(''))
    searchFor(editor, 'old')
    expect(findMatches(editor)).toHaveLength(lines)
    const visits = countVisits()
    try {
      editor.view.dispatch(editor.state.tr.insertText('x', 10))
      expect(findMatches(editor)).toHaveLength(lines)
      expect(visits.total()).toBeLessThan(20 * lines)
    } finally {
      visits.stop()
    }
    const dispatch = vi.spyOn(editor.view, 'dispatch')
    replaceEvery(editor, 'new')
    const replacing = dispatch.mock.calls.at(-1)[0]
    dispatch.mockRestore()
    expect(replacing.steps).toHaveLength(1)
    expect(editor.state.doc.textContent.includes('old')).toBe(false)
    undo(editor.state, editor.view.dispatch)
    expect(findMatches(editor)).toHaveLength(lines)
  })
})
