// Table commands refuse what they cannot do, spans stay within 64, and short
// rows are repaired.
import { Editor } from '@tiptap/core'
import { CellSelection } from '@tiptap/pm/tables'
import { afterEach, describe, expect, it } from 'vitest'
import { editorParseOptions, sharedEditorExtensions } from './extensions.js'
import { headerRowOn } from './tables.js'

let editor
afterEach(() => { editor?.destroy(); editor = null })

function load(html) {
  editor = new Editor({ extensions: sharedEditorExtensions(), content: html, parseOptions: editorParseOptions, injectCSS: false })
  return editor
}

// The position inside the first paragraph of the n-th cell (0-based).
function cellText(n) {
  const found = []
  editor.state.doc.descendants((node, pos) => {
    if (node.type.name === 'tableCell' || node.type.name === 'tableHeader') found.push(pos)
  })
  return found[n] + 2
}

const cells = (n) => Array.from({ length: n }, (_, i) => `<td>${i}</td>`).join('')

describe('table commands', () => {
  it('refuses to delete the only row or column, and deletes the table', () => {
    load(`<table><tr>${cells(2)}</tr></table><p>after</p>`)
    editor.commands.setTextSelection(cellText(0))
    expect(editor.can().deleteRow()).toBe(false)
    expect(editor.can().deleteColumn()).toBe(true)
    expect(editor.commands.deleteTable()).toBe(true)
    expect(editor.getHTML()).toBe('<p>after</p>')
    expect(editor.can().deleteTable()).toBe(false)
  })

  it('refuses a row through a cell spanning 64 rows', () => {
    const rows = Array.from({ length: 64 }, (_, i) => `<tr>${i === 0 ? '<td rowspan="64">a</td>' : ''}<td>${i}</td></tr>`).join('')
    load(`<table>${rows}</table>`)
    editor.commands.setTextSelection(cellText(1))
    expect(editor.can().addRowAfter()).toBe(false)
    expect(editor.can().addRowBefore()).toBe(true)
  })

  it('refuses to merge 65 columns and merges fewer', () => {
    load(`<table><tr>${cells(65)}</tr><tr>${cells(65)}</tr></table>`)
    const wide = CellSelection.create(editor.state.doc, cellText(0) - 2, cellText(64) - 2)
    editor.view.dispatch(editor.state.tr.setSelection(wide))
    expect(editor.can().mergeCells()).toBe(false)
    const narrow = CellSelection.create(editor.state.doc, cellText(0) - 2, cellText(1) - 2)
    editor.view.dispatch(editor.state.tr.setSelection(narrow))
    expect(editor.commands.mergeCells()).toBe(true)
    expect(editor.getHTML()).toContain('<td colspan="2">')
  })

  it('toggles the header row and reports it', () => {
    load(`<table><tr>${cells(2)}</tr><tr>${cells(2)}</tr></table>`)
    editor.commands.setTextSelection(cellText(0))
    expect(headerRowOn(editor.state)).toBe(false)
    expect(editor.commands.toggleHeaderRow()).toBe(true)
    expect(headerRowOn(editor.state)).toBe(true)
    expect(editor.getHTML()).toContain('<th>')
  })

  it('refuses to insert a table inside a table', () => {
    load(`<table><tr>${cells(1)}</tr></table>`)
    editor.commands.setTextSelection(cellText(0))
    expect(editor.can().insertTable()).toBe(false)
  })

  it('gives a short row the cells it lacks, of its last cell’s kind', () => {
    load('<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><th>d</th></tr></table>')
    editor.commands.setTextSelection(cellText(0))
    editor.commands.insertContent('x')
    const html = editor.getHTML()
    expect(html).toContain('<tr><th><p>d</p></th><th><p></p></th><th><p></p></th></tr>')
  })

  it('repairs a short row the note came with at its first change anywhere', () => {
    const short = '<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>'
    load(`<p>first</p><blockquote>${short}</blockquote><p>last</p>`)
    editor.commands.setTextSelection(editor.state.doc.content.size - 1)
    editor.commands.insertContent('!')
    expect(editor.getHTML()).toContain('<tr><th><p>c</p></th><th><p></p></th></tr>')
  })
})
