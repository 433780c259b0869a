// The costs of the note editor's text work at 1,000 and 10,000 items, in
// Node against the editor's own schema and plug-ins (for `make bench`):
//   - smart typography's look back on the apostrophe of "don't" typed after
//     one paragraph of that many comma-joined addresses;
//   - with the find bar open, an edit in a note of that many matching lines;
//   - Replace all over that many matching lines (time, and the heap the
//     transaction holds).
// Each figure is the best of a few rounds, per item, with the ratio of the
// per-item figure at 10,000 to that at 1,000 (goal: at most 1.3; for the
// look back the figure is per keystroke, which should not grow at all).
// usage: node --expose-gc scripts/editor-costs.mjs
import { getSchema } from '@tiptap/core'
import { history } from '@tiptap/pm/history'
import { EditorState, TextSelection } from '@tiptap/pm/state'
import { replaceEvery, searchFor } from '../src/card/find.js'
import { findPlugin } from '../src/card/find_plugin.js'
import { sharedEditorExtensions } from '../src/editor/extensions.js'
import { smartTypingAllowed } from '../src/editor/typing.js'

globalThis.requestAnimationFrame ??= () => 0
const schema = getSchema(sharedEditorExtensions())
const SIZES = [1000, 10000]
const best = (rounds, run) => Math.min(...Array.from({ length: rounds }, run))
const gc = () => globalThis.gc?.()

// An editor as the find operations use it, over a bare state.
function editorOver(doc) {
  const editor = {
    state: EditorState.create({ doc, plugins: [history(), findPlugin()] }),
    isEditable: true,
    isDestroyed: false,
    storage: { typingPreferences: { smartTypography: true } },
    view: { dispatch: (tr) => { editor.state = editor.state.apply(tr) }, dom: { querySelector: () => null } },
  }
  return editor
}
const lines = (n) => schema.nodes.doc.create(null, Array.from({ length: n }, (_, i) => schema.nodes.paragraph.create(null, schema.text(`old line ${i}`))))

function typingFigure(n) {
  const text = `${Array.from({ length: n }, (_, i) => `person${i}@example.com`).join(',')} don`
  const editor = editorOver(schema.nodes.doc.create(null, schema.nodes.paragraph.create(null, schema.text(text))))
  const end = editor.state.doc.content.size - 1
  const keys = 20
  return best(5, () => {
    const start = performance.now()
    for (let k = 0; k < keys; k++) smartTypingAllowed(editor, editor.state, end)
    return (performance.now() - start) / keys
  })
}

function findKeystrokeFigure(n) {
  const editor = editorOver(lines(n))
  searchFor(editor, 'old')
  const keys = n >= 10000 ? 3 : 10
  return best(7, () => {
    const start = performance.now()
    for (let k = 0; k < keys; k++) editor.view.dispatch(editor.state.tr.insertText('x', 5 + k))
    return (performance.now() - start) / keys
  })
}

function replaceAllFigure(n) {
  let heap = 0
  const ms = best(5, () => {
    const editor = editorOver(lines(n))
    searchFor(editor, 'old')
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 1)))
    gc()
    const before = process.memoryUsage().heapUsed
    const start = performance.now()
    replaceEvery(editor, 'new')
    const took = performance.now() - start
    gc()
    heap = Math.max(heap, process.memoryUsage().heapUsed - before)
    if (editor.state.doc.textContent.includes('old')) throw new Error('Replace all left a match')
    return took
  })
  return { ms, heap }
}

const ratio = (a, b) => (b / a).toFixed(2)
const [t1, t10] = SIZES.map(typingFigure)
console.log(`figure: smart typography's look back on the apostrophe of "don't" after one paragraph of comma-joined addresses: `
  + `${(t1 * 1000).toFixed(1)} us a keystroke at 1,000, ${(t10 * 1000).toFixed(1)} us at 10,000; ratio ${ratio(t1, t10)} (target at most 1.3)`)
const [f1, f10] = SIZES.map(findKeystrokeFigure)
console.log(`figure: an edit with the find bar open, one match a line: ${(f1 * 1000 / SIZES[0]).toFixed(2)} us a match at 1,000 `
  + `(${f1.toFixed(2)} ms a keystroke), ${(f10 * 1000 / SIZES[1]).toFixed(2)} us at 10,000 (${f10.toFixed(2)} ms); `
  + `per-match ratio ${ratio(f1 / SIZES[0], f10 / SIZES[1])} (target at most 1.3)`)
const [r1, r10] = SIZES.map(replaceAllFigure)
console.log(`figure: Replace all, one match a line: ${(r1.ms * 1000 / SIZES[0]).toFixed(2)} us and ${(r1.heap / SIZES[0]).toFixed(0)} B held a match at 1,000 `
  + `(${r1.ms.toFixed(1)} ms), ${(r10.ms * 1000 / SIZES[1]).toFixed(2)} us and ${(r10.heap / SIZES[1]).toFixed(0)} B at 10,000 (${r10.ms.toFixed(1)} ms); `
  + `per-match ratio ${ratio(r1.ms / SIZES[0], r10.ms / SIZES[1])} (target at most 1.3)`)
