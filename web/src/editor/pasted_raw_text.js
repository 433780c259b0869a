// Pasted HTML in an engine that escapes raw-text elements is read as the
// literal text they held (see raw_text.js).
import { Extension } from '@tiptap/core'
import { Plugin, PluginKey } from '@tiptap/pm/state'
import { pasteEscapesRawText, unescapeRawText } from './raw_text.js'

export const PastedRawText = Extension.create({
  name: 'pastedRawText',

  addOptions() {
    return { escaped: pasteEscapesRawText() }
  },

  addProseMirrorPlugins() {
    if (!this.options.escaped) return []
    return [new Plugin({
      key: new PluginKey('quilloryPastedRawText'),
      props: { transformPastedHTML: (html) => unescapeRawText(html) },
    })]
  },
})
