// The capture box's own editor behaviour: Enter (or Shift+Enter) pops, every
// key and paste is swallowed while a pop saves, and the placeholder follows
// which key pops.
import { Extension } from '@tiptap/core'
import { Plugin, PluginKey } from '@tiptap/pm/state'
import { enterKeyChain } from '../editor/blocks.js'
import { sharedEditorExtensions } from '../editor/extensions.js'

export function defaultPlaceholder(enterPops) {
  return `Pop a note… links, keys, part numbers, to-dos, half-baked prompts. ${enterPops ? 'Enter' : 'Shift+Enter'} pops it.`
}

export const CAPTURE_STATE_META = 'quilloryCaptureState'

// Empty: only paragraphs, no text and no leaf (a hard break counts).
function looksEmpty(doc) {
  let empty = true
  doc.forEach((block) => {
    if (block.type.name !== 'paragraph' || block.content.size > 0) empty = false
  })
  return empty
}

export const Capture = Extension.create({
  name: 'capture',
  priority: 1000,
  addOptions: () => ({ placeholder: null }),
  addStorage: () => ({ saving: false, enterPops: false }),

  addKeyboardShortcuts() {
    const press = (popKey) => () => {
      if (this.storage.saving) return true
      if (this.storage.enterPops === popKey) {
        this.editor.emit('popRequested')
        return true
      }
      // The key that does not pop is the editor's Enter: a new list or to-do item, a new line in code.
      return enterKeyChain(this.editor)
    }
    return { Enter: press(true), 'Shift-Enter': press(false) }
  },

  addProseMirrorPlugins() {
    const storage = this.storage
    const options = this.options
    const swallow = () => storage.saving
    return [new Plugin({
      key: new PluginKey('quilloryCapture'),
      props: {
        handleKeyDown: swallow,
        handleTextInput: swallow,
        handlePaste: swallow,
        handleDrop: swallow,
        attributes: (state) => ({
          'data-placeholder': options.placeholder ?? defaultPlaceholder(storage.enterPops),
          class: looksEmpty(state.doc) ? 'capture-field is-empty' : 'capture-field',
        }),
      },
    })]
  },
})

/** The shared set plus the capture behaviour. */
export function captureExtensions({ report, placeholder = null }) {
  return [...sharedEditorExtensions({ report }), Capture.configure({ placeholder })]
}
