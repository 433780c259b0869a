// Long notes: the editable element carries the class "is-long" while the
// note holds many blocks and much text, and the style sheet then lets the
// browser skip the layout and painting of blocks out of sight. Without it a
// keystroke in a note of 100 KB costs the browser work over the whole text
// (its text-input state, layout and paint), so typing slows with the note's
// length. The test looks at the document's top level only, so it costs the
// same for every transaction whatever the note's length.
//
// The browser's own Ctrl+End stops short of the end when the last block is
// skipped, so in a long note the editor moves to either end itself.
import { Extension } from '@tiptap/core'
import { Plugin, PluginKey, Selection, TextSelection } from '@tiptap/pm/state'

export const LONG_NOTE_BLOCKS = 32
export const LONG_NOTE_SIZE = 16384

/** Whether a document is long enough for its blocks out of sight to be skipped. */
export function isLongDoc(doc) {
  return doc.childCount >= LONG_NOTE_BLOCKS && doc.content.size >= LONG_NOTE_SIZE
}

/** Moves the selection's head to the start or end of a long note (keeping the anchor when extending). */
function toEdge(editor, end, extend) {
  const { state, view } = editor
  if (!isLongDoc(state.doc)) return false
  const edge = end ? Selection.atEnd(state.doc) : Selection.atStart(state.doc)
  const selection = extend ? TextSelection.between(state.selection.$anchor, edge.$head) : edge
  view.dispatch(state.tr.setSelection(selection).scrollIntoView())
  return true
}

export const LongNotes = Extension.create({
  name: 'longNotes',
  addKeyboardShortcuts() {
    return {
      'Mod-Home': () => toEdge(this.editor, false, false),
      'Mod-End': () => toEdge(this.editor, true, false),
      'Shift-Mod-Home': () => toEdge(this.editor, false, true),
      'Shift-Mod-End': () => toEdge(this.editor, true, true),
    }
  },
  addProseMirrorPlugins() {
    return [new Plugin({
      key: new PluginKey('quilloryLongNotes'),
      props: {
        attributes: (state) => (isLongDoc(state.doc) ? { class: 'is-long' } : null),
      },
    })]
  },
})
