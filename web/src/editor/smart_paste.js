// Pasted plain text that looks structured (several lines, or JSON-like) is
// shown at once as plain text, then replaced by the back end's richer form
// when nothing changed in between. Plain text of several lines always goes
// in by the one linear split here, however long: the editor's own plain-text
// paste slows down far beyond linearly on texts of a megabyte or more.
import { Extension } from '@tiptap/core'
import { Fragment, Slice } from '@tiptap/pm/model'
import { Plugin, PluginKey } from '@tiptap/pm/state'
import { smartPaste } from '../shell/commands.js'
import { BODY_LIMIT_BYTES } from './body_limit.js'
import { utf8Length } from './byte_spans.js'

/** Marks the transaction that puts the back end's richer form in place of the pasted text. */
export const SMART_PASTE_META = 'quillorySmartPaste'

/** Whether a pasted plain text goes through the back end's conversion. */
export function wantsSmartPaste(text) {
  if (text === '' || utf8Length(text) > BODY_LIMIT_BYTES) return false
  return /[\r\n]/.test(text) || /^\s*[[{]/.test(text)
}

function plainSlice(schema, text) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n')
  const paragraphs = lines.map((line) => schema.nodes.paragraph.create(null, line === '' ? null : schema.text(line)))
  return new Slice(Fragment.from(paragraphs), 1, 1)
}

export const SmartPaste = Extension.create({
  name: 'smartPaste',

  addProseMirrorPlugins() {
    const editor = this.editor
    return [new Plugin({
      key: new PluginKey('quillorySmartPaste'),
      props: {
        handlePaste(view, event) {
          const data = event.clipboardData
          if (!data || data.files.length > 0 || data.types.includes('text/html')) return false
          if (view.state.selection.$from.parent.type.spec.code) return false
          const text = data.getData('text/plain')
          const smart = wantsSmartPaste(text)
          if (!smart && !/[\r\n]/.test(text)) return false
          event.preventDefault()
          const start = view.state.selection.from
          view.dispatch(view.state.tr.replaceSelection(plainSlice(view.state.schema, text)).scrollIntoView())
          const end = view.state.selection.from
          const pastedDoc = view.state.doc
          if (!smart) return true
          smartPaste({ text }).then((html) => {
            if (typeof html !== 'string' || html === '' || editor.isDestroyed) return
            if (editor.state.doc !== pastedDoc) return
            editor.chain()
              .command(({ tr }) => { tr.setMeta(SMART_PASTE_META, true); return true })
              .insertContentAt({ from: start, to: end }, html, { parseOptions: { preserveWhitespace: 'full' } })
              .run()
          }, () => {})
          return true
        },
      },
    })]
  },
})
